#pragma once
// Choosing the semantic-model files of a run: the files that searches of the
// configured paths find, each with the project section the path came from.
// `kivi parse` and `kivi deploy` select alike, so that they agree on what a
// project holds; each announces the paths in its own words.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "utils/config.hpp"
#include "utils/fs_utils.hpp"
#include "utils/progress.hpp"

namespace kivi_cli::commands {

// A file to read as a semantic model, with the project section whose paths
// led to it (null without one). Its path is kept as text: a run may select
// tens of thousands, and a path object is several times the size.
struct SelectedModelFile {
    std::string path;
    const utils::config::ProjectContext* context;
};

// Adds the files a search of dir finds, each with context. A search that
// fails is reported on stderr and adds nothing.
void select_directory(const std::filesystem::path& dir, const utils::config::ProjectContext* context, bool recursive,
                      const utils::fs_utils::ExclusionManager& manager, utils::progress::ProgressTracker& tracker,
                      std::vector<SelectedModelFile>& selected);

// Adds the files of each configured path in order, each with the path's
// section, once `announce` has printed the path's line: a directory is
// searched; a ".yml" file other than "kiv.yml" is taken unless it is a dbt
// property file; anything else (a missing path, another kind of file) is
// passed over silently.
void select_configured_paths(const std::vector<utils::config::EffectivePath>& paths, bool recursive,
                             const utils::fs_utils::ExclusionManager& manager,
                             utils::progress::ProgressTracker& tracker,
                             const std::function<void(const utils::config::EffectivePath&)>& announce,
                             std::vector<SelectedModelFile>& selected);

}  // namespace kivi_cli::commands
