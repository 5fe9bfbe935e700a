#pragma once
// The patterns that keep dbt from taking generated semantic-model files that
// lie beside the SQL models for its own YAML, and the text of a .dbtignore
// that holds them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivi_cli::commands::init {

// The patterns a .dbtignore holds: its lines, trimmed, blank ones left out.
std::vector<std::string> dbtignore_patterns(std::string_view text);

// The pattern for the YAML files below a model path: "models/" gives
// "models/**/*.yml". None when the path is blank or only slashes.
std::optional<std::string> yml_pattern_for(std::string_view model_path);

// The patterns of the model paths, each once, in the order first met.
std::vector<std::string> yml_patterns_for(const std::vector<std::string>& model_paths);

// The text with the patterns appended, one per line; the last line ends with
// a line feed.
std::string dbtignore_with(std::string_view text, const std::vector<std::string>& additions);

}  // namespace kivi_cli::commands::init
