#pragma once
// `kivi parse`: validates semantic-model files locally.

#include <optional>
#include <string>

#include "platform/error.hpp"

namespace kivi_cli::commands::parse {

// Validates the semantic-model files under path (the project file's paths or
// the current directory when absent).
platform::Status parse_models_command(std::optional<std::string> path);

}  // namespace kivi_cli::commands::parse
