#pragma once
// `kivi generate`: writes or updates semantic-model files from dbt's catalog.

#include <optional>
#include <string>

#include "platform/error.hpp"

namespace kivi_cli::commands::generate {

// Generates the semantic models of the SQL models under path (the project
// file's model paths when absent), below target_semantic_file when given.
platform::Status generate_semantic_models_command(std::optional<std::string> path,
                                                  std::optional<std::string> target_semantic_file);

}  // namespace kivi_cli::commands::generate
