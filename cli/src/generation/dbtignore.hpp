#pragma once
// The project's .dbtignore, kept up to date with the semantic-model files the
// generators create among dbt's models, so that dbt does not take them for
// its own property files: one line per file, matching that file alone, so
// that the user's own YAML files stay visible to dbt. Lines already there
// stay as they are, and no write leaves the project through a link.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace kivi_cli::generation {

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

// Fails, with the message of a failed write of .dbtignore, when a symbolic
// link would carry a write of the project's .dbtignore out of the project.
platform::Status check_dbtignore_place(const std::filesystem::path& project_dir);

// Appends one line for each of `created` that lies below one of dbt's model
// paths and is not listed yet, printing what it adds (a count in place of
// the lines when there are many). The lines already there stay as they are.
// Nothing is printed, and no file is created, when none of the files lies
// below a model path. A file that exists but cannot be read is left as it
// is, with a warning. Fails only when the file cannot be written.
platform::Status record_in_dbtignore(const std::filesystem::path& project_dir,
                                     const std::vector<std::filesystem::path>& created,
                                     const std::vector<std::string>& dbt_model_paths);

}  // namespace kivi_cli::generation
