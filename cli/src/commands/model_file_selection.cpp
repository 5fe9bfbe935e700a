/*
 * Collects the semantic-model files of a run into one vector, each as path text with its project
 * section. select_configured_paths walks the configured entries in order and calls announce before
 * handling each one. It hands directories to select_directory and takes single files that pass
 * is_model_file and are not dbt property files. select_directory appends whatever the search
 * yields; if the search fails, it removes only its own additions.
 */
#include "commands/model_file_selection.hpp"

#include <system_error>

#include <fmt/format.h>

#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"

namespace kivi_cli::commands {

namespace fs = std::filesystem;
namespace term = platform::term;
using platform::path_text::display;
using utils::config::EffectivePath;
using utils::config::ProjectContext;
using utils::fs_utils::ExclusionManager;
using utils::progress::ProgressTracker;

namespace {

// kiv.yml has a yml extension but is never taken as a model.
bool is_model_file(const fs::path& path) {
    return path.filename() != "kiv.yml" && utils::fs_utils::has_yml_extension(path);
}

}  // namespace

void select_directory(const fs::path& dir, const ProjectContext* context, bool recursive,
                      const ExclusionManager& manager, ProgressTracker& tracker,
                      std::vector<SelectedModelFile>& selected) {
    // Remembering the size lets a failed search drop only what it added, keeping files from
    // earlier paths.
    const std::size_t before = selected.size();
    auto searched = utils::fs_utils::for_each_yml_file(dir, recursive, manager, &tracker, [&](const fs::path& file) {
        selected.push_back(SelectedModelFile{file.native(), context});
    });
    if (!searched) {
        selected.resize(before);
        term::eprint_line(fmt::format("在 {} 中查找 YML 文件时出错: {}", display(dir),
                                      term::err(searched.error().outermost(), term::red)));
    }
}

void select_configured_paths(const std::vector<EffectivePath>& paths, bool recursive, const ExclusionManager& manager,
                             ProgressTracker& tracker, const std::function<void(const EffectivePath&)>& announce,
                             std::vector<SelectedModelFile>& selected) {
    for (const EffectivePath& entry : paths) {
        announce(entry);
        // Filesystem errors go into ec instead of throwing. A path that cannot be inspected reads
        // as neither a directory nor a regular file and is skipped.
        std::error_code ec;
        if (fs::is_directory(entry.path, ec)) {
            select_directory(entry.path, entry.context, recursive, manager, tracker, selected);
        } else if (fs::is_regular_file(entry.path, ec) && is_model_file(entry.path) &&
                   !utils::fs_utils::pass_over_dbt_property_file(entry.path, &tracker)) {
            selected.push_back(SelectedModelFile{entry.path.native(), entry.context});
        }
    }
}

}  // namespace kivi_cli::commands
