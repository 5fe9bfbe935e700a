#pragma once
// Which dbt SQL model files a generator works on, each with the project
// context it belongs to. Both scan alike: wildcard patterns made from
// configured paths, expanded below the project folder. They choose their
// sources by different rules, side by side here:
// - init's generator: the model paths of every project context when one has
//   any, else dbt's model-paths; in byte order of the paths;
// - `kivi generate`: the files under --path, else those under the model
//   paths of every project context, else those under dbt's model-paths; each
//   stage tried only while nothing was found.
// A file found through a context's model paths belongs to the first context
// that finds it; any other to the first context that holds it
// (owning_context). Each generator words its warnings its own way.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "utils/config.hpp"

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
void scan_folder(const std::filesystem::path& project_dir, const std::filesystem::path& dir,
                 const ScanWarnings& warnings, std::set<std::filesystem::path>& files);

// Adds the SQL files (regular, extension exactly "sql") of each model path
// of kiv.yml that is not blank: an entry holding "*", "?" or "[" is a pattern
// of its own, any other names a folder whose files below it are taken. A
// relative entry lies below the project folder. Gives true when at least one
// entry was not blank. Entries are taken as entry_start takes them, so the
// files found lie below the folded folder.
bool scan_model_paths(const std::filesystem::path& project_dir, const std::vector<std::string>& entries,
                      const ScanWarnings& warnings, std::set<std::filesystem::path>& files);

// Adds the regular files whose names end in ".sql" below each of dbt's model
// paths, taken below the project folder as entry_start takes them.
void scan_dbt_model_paths(const std::filesystem::path& project_dir, const std::vector<std::string>& model_paths,
                          const ScanWarnings& warnings, std::set<std::filesystem::path>& files);

// A SQL model file to generate from, and the index of the project context it belongs to.
struct SqlFile {
    std::filesystem::path path;
    std::size_t context = 0;

    bool operator==(const SqlFile&) const = default;
};

// init's rule: the SQL files below the model_paths of the contexts when one
// has any, else those below dbt's model-paths; each once, in byte order of
// their paths so that every run goes the same way. Prints which source it
// scans and warns about bad patterns and folders that cannot be read.
std::vector<SqlFile> sql_files_for_init(const std::filesystem::path& project_dir,
                                        const std::vector<utils::config::ProjectContext>& contexts);

struct SqlFileSources {
    std::filesystem::path project_dir;
    std::optional<std::string> path_arg;                  // --path
    std::vector<utils::config::ProjectContext> contexts;  // of kiv.yml, as generation serves them
    std::vector<std::string> dbt_model_paths;             // model-paths of dbt_project.yml
};

// generate's rule: collects the files in up to three stages, each tried only
// while nothing was found, printing which stage runs and warning about bad
// paths and patterns. Relative paths are taken below the project folder.
// The files come in the order of their paths.
std::vector<SqlFile> sql_files_for_generate(const SqlFileSources& sources);

}  // namespace kivi_cli::generation
