#pragma once
// Which files a run reads as semantic models. One rule says what a model
// file is, one search finds them below a directory (applying the project
// file's exclusions and passing over dbt's property files, which share the
// models' folders and extension), and one loop takes up the configured
// paths, keeping with each file the project section its path came from.
// `kivi parse` and `kivi deploy` select alike, so that they agree on what a
// project holds; each announces the paths in its own words.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model_files/exclusion.hpp"
#include "platform/error.hpp"
#include "utils/config.hpp"
#include "utils/progress.hpp"

namespace kivi_cli::model_files {

// True when the file name's extension, the part after its last full stop, is
// exactly "yml"; a name whose only full stop is its first character has none.
bool has_yml_extension(const std::filesystem::path& path);

// A semantic-model file by its name: a ".yml" file other than the project
// file.
bool is_model_file(const std::filesystem::path& path);

// True, after reporting it to the tracker when there is one, when the file is
// one of dbt's property files (dbt_utils::is_property_file). A file that
// cannot be read is not: reading it as a model reports why.
bool pass_over_dbt_property_file(const std::filesystem::path& file, utils::progress::ProgressTracker* tracker);

// How far a search goes below its directory.
enum class SearchDepth { directory_only, whole_tree };

// A file the search found, and whether it is a symbolic link that leads out
// of the project directory (and out of the directory searched): such a file
// is never read, and reading it as a model fails.
struct FoundFile {
    const std::filesystem::path& path;
    bool leads_out;
};

// The semantic-model files under dir, in the order of the file system: every
// regular file (links followed) that is_model_file, except dbt's own files
// (dbt_utils::is_dbt_project_file), the files the manager excludes and dbt's
// property files, each of which is reported to the tracker when there is
// one. The whole tree: unreadable entries, links back into an ancestor,
// dbt's package and output folders and directories behind a symbolic link
// that leads out of the project directory (said once each) are not entered,
// and neither is dir itself when a link on its way from the project
// directory leads out (said the same way).
// Fails when dir is not a directory, or, for the directory only, cannot be
// listed. `project_root` is the folder of kiv.yml; dir itself is the user's.
platform::Result<std::vector<std::filesystem::path>> find_yml_files(const std::filesystem::path& dir, SearchDepth depth,
                                                                    const ExclusionManager& manager,
                                                                    utils::progress::ProgressTracker* tracker,
                                                                    const std::filesystem::path& project_root);

// The same search, handing each file to `found` as it comes, for callers that
// keep less than a whole path object per file.
platform::Status for_each_yml_file(const std::filesystem::path& dir, SearchDepth depth, const ExclusionManager& manager,
                                   utils::progress::ProgressTracker* tracker, const std::filesystem::path& project_root,
                                   const std::function<void(const FoundFile&)>& found);

// A file to read as a semantic model, with the project section whose paths
// led to it (null without one). Its path is kept as text: a run may select
// tens of thousands, and a path object is several times the size.
struct SelectedModelFile {
    std::string path;
    const utils::config::ProjectContext* context;
    bool leads_out = false;  // a symbolic link out of the project: never read
};

// What every search of a selection applies: the exclusion rules, who is told
// of each file left out, and the folder of kiv.yml that reads keep to.
struct SearchSettings {
    const ExclusionManager& manager;
    utils::progress::ProgressTracker& tracker;
    const std::filesystem::path& project_root;
};

// Adds the files a search of dir finds, each with context. A search that
// fails is reported on stderr and adds nothing.
void select_directory(const std::filesystem::path& dir, const utils::config::ProjectContext* context, SearchDepth depth,
                      const SearchSettings& settings, std::vector<SelectedModelFile>& selected);

// Adds a regular file named by the user or the project file, with context,
// when it is_model_file and is neither one of dbt's own files nor a dbt
// property file (each reported to the tracker as a property file). A file
// reached through a link out of the project is added unread, leading out.
void select_file(const std::filesystem::path& file, const utils::config::ProjectContext* context,
                 const SearchSettings& settings, std::vector<SelectedModelFile>& selected);

// Adds the files of each configured path in order, each with the path's
// section, once `announce` has printed the path's line: a directory is
// searched; a regular file is taken as select_file takes it; anything else (a
// missing path, another kind of file) is passed over silently.
void select_configured_paths(const std::vector<utils::config::EffectivePath>& paths, SearchDepth depth,
                             const SearchSettings& settings,
                             const std::function<void(const utils::config::EffectivePath&)>& announce,
                             std::vector<SelectedModelFile>& selected);

}  // namespace kivi_cli::model_files
