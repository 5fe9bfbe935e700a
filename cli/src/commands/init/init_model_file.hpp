#pragma once
// Writing one semantic-model file at the end of init: only where nothing is
// yet. What is there already stays as it is, and is told apart: a semantic
// model, a dbt property file, or a file that reads as neither.

#include <expected>
#include <filesystem>
#include <string>

#include "generation/pipeline.hpp"
#include "generation/yaml_model.hpp"
#include "platform/write_guard.hpp"

namespace kivi_cli::commands::init {

enum class Written { created, kept };

// Writes the model at `target` when nothing is there yet, only where `guard`
// allows; whatever is there (a dbt property file, a hand-edited model) is
// kept as it is. Gives the reason when it could not write.
std::expected<Written, std::string> write_model_file(const std::filesystem::path& target,
                                                     const generation::YamlModel& model, platform::WriteGuard& guard);

// What a file kept at a model's place is: `kept` for a semantic model,
// `property_file` for dbt's own, `left_alone` for one that cannot be read as
// either.
generation::FileOutcome kept_file_outcome(const std::filesystem::path& file);

}  // namespace kivi_cli::commands::init
