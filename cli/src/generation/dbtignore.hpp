#pragma once
// The project's .dbtignore, kept up to date with the semantic-model files the
// generators create, update or keep among dbt's models, so that dbt does not
// take them for its own property files: one line per file, matching that file
// alone, so that the user's own YAML files stay visible to dbt. A line of
// kivi's found over a dbt property file is taken out again. Every other line
// stays as it is, and no write leaves the project through a link.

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
// of dbt's model paths there (each taken by utils::config::configured_path);
// none otherwise (also when it lies outside the project folder).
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

// The text without the lines that read as one of `lines` (as written, or
// trimmed); every other byte stays.
std::string dbtignore_without(std::string_view text, const std::vector<std::string>& lines);

// Fails, with the message of a failed write of .dbtignore, when a symbolic
// link would carry a write of the project's .dbtignore out of the project.
platform::Status check_dbtignore_place(const std::filesystem::path& project_dir);

// What a run met where semantic models go, for .dbtignore.
struct DbtignoreFiles {
    std::vector<std::filesystem::path> created;         // semantic models the run wrote anew
    std::vector<std::filesystem::path> kept;            // semantic models it updated or left as they were
    std::vector<std::filesystem::path> property_files;  // dbt's own files it found at a model's place
};

// Of the files that lie below one of dbt's model paths: appends a line for
// each semantic model that is not listed yet, whatever earlier runs did, and
// takes out the line of each property file; prints what it adds and takes
// out (a count in place of many lines), and which lines of created files
// were there already. The other lines stay as they are. Nothing is printed,
// and no file is created, when none of the files lies below a model path. A
// file that exists but cannot be read is left as it is, with a warning.
// Fails only when the file cannot be written.
platform::Status keep_dbtignore(const std::filesystem::path& project_dir, const DbtignoreFiles& files,
                                const std::vector<std::string>& dbt_model_paths);

}  // namespace kivi_cli::generation
