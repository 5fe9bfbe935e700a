#pragma once
// `kivi parse`: validates semantic-model files locally. It finds the files,
// reads each into a model, completes the model from the project file as
// `kivi deploy` would, and flags descriptions still holding the placeholder
// "{DESCRIPTION_NEEDED}". It reports each file as it goes, prints a summary,
// and fails when any file or model had a problem.

#include <optional>
#include <string>

#include "platform/error.hpp"

namespace kivi_cli::commands::parse {

// Validates the files under path (a directory or one .yml file); without a
// path, those of the project file in the current directory, or the current
// directory itself.
platform::Status parse_models_command(std::optional<std::string> path);

}  // namespace kivi_cli::commands::parse
