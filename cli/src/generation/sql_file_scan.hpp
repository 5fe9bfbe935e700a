#pragma once
// Finding dbt SQL model files below a project folder by wildcard patterns:
// the patterns made from configured paths, and their expansion. Both
// generators scan this way; each words its warnings its own way.

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kivi_cli::generation {

enum class FileKind { none, regular, directory, other };

// What the path leads to, links followed; none when nothing can be seen there.
FileKind file_kind(const std::filesystem::path& path);

// The warning line for a pattern and the text of what went wrong with it.
using ScanWarning = std::function<std::string(const std::string& pattern, const std::string& error)>;

struct ScanWarnings {
    ScanWarning bad_pattern;  // the pattern does not compile
    ScanWarning unreadable;   // a folder on the way cannot be read; empty to pass over it silently
};

// Adds every regular file below `dir` whose name ends in ".sql"; the folder's
// own name is matched literally.
void scan_folder(const std::filesystem::path& dir, const ScanWarnings& warnings,
                 std::set<std::filesystem::path>& files);

// Adds the SQL files (regular, extension exactly "sql") of each model path
// of kiv.yml that is not blank: an entry holding "*", "?" or "[" is a pattern
// of its own, any other names a folder whose files below it are taken. A
// relative entry lies below the project folder. Gives true when at least one
// entry was not blank.
bool scan_model_paths(const std::filesystem::path& project_dir, const std::vector<std::string>& entries,
                      const ScanWarnings& warnings, std::set<std::filesystem::path>& files);

// Adds the regular files whose names end in ".sql" below each of dbt's model
// paths, taken below the project folder.
void scan_dbt_model_paths(const std::filesystem::path& project_dir, const std::vector<std::string>& model_paths,
                          const ScanWarnings& warnings, std::set<std::filesystem::path>& files);

}  // namespace kivi_cli::generation
