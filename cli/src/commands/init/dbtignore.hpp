#pragma once
// The lines of .dbtignore that keep dbt from taking kivi's semantic-model
// files for its own property files: one line per file, matching that file
// alone, so that the user's own YAML files stay visible to dbt.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivi_cli::commands::init {

// The lines a .dbtignore already holds, to tell whether a line is there: each
// line as written (a final carriage return left out) and trimmed, blank ones
// left out.
std::vector<std::string> dbtignore_known_lines(std::string_view text);

// The path of `file` relative to the project folder, when it lies below one
// of dbt's model paths there; none otherwise (also when it lies outside the
// project folder).
std::optional<std::string> path_below_model_paths(const std::filesystem::path& file,
                                                  const std::filesystem::path& project_dir,
                                                  const std::vector<std::string>& dbt_model_paths);

// The line that matches exactly the file at `relative` (a path relative to
// the project folder): what .gitignore syntax would read as special is
// escaped, and a path without a folder is anchored to the project folder.
// None when no line can hold it (a line break in the path).
std::optional<std::string> dbtignore_line_for(std::string_view relative);

// The text with the lines appended, one per line; the last line ends with a
// line feed.
std::string dbtignore_with(std::string_view text, const std::vector<std::string>& additions);

}  // namespace kivi_cli::commands::init
