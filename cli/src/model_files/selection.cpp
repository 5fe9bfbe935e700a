/*
 * Finds semantic-model ".yml" files below a directory or among named paths. Files passed over are
 * dbt's own project and property files, files excluded by the user's patterns or tags, and
 * anything inside dbt package and output folders. ModelFileSearch holds the state of one search:
 * the link guard, the set of dbt folders to skip, and a buffer for reading the start of a file.
 * for_each_yml_file drives it, either through a whole-tree walk or through a single directory
 * listing. find_yml_files, select_directory, select_file and select_configured_paths collect what
 * it finds. A file behind a link that leads out of the project is reported with leads_out set and
 * is never read.
 */
#include "model_files/selection.hpp"

#include <array>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "dbt_utils/dbt_own_files.hpp"
#include "dbt_utils/property_files.hpp"
#include "platform/error.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "platform/walk.hpp"
#include "platform/write_guard.hpp"

namespace kivi_cli::model_files {

namespace fs = std::filesystem;
namespace term = platform::term;
using platform::path_text::display;
using utils::config::EffectivePath;
using utils::config::ProjectContext;
using utils::progress::ProgressTracker;

namespace {

// The text has already been read by the caller; the tracker hears of a property file only when one
// is given.
bool is_dbt_property_file(const fs::path& file, ProgressTracker* tracker, std::string_view text) {
    if (!dbt_utils::is_property_file(text)) return false;
    if (tracker != nullptr) tracker->log_dbt_property_file(display(file));
    return true;
}

}  // namespace

bool pass_over_dbt_property_file(const fs::path& file, ProgressTracker* tracker) {
    // A file that cannot be read yields false, so it stays selected and the model reader reports
    // the failure.
    const auto text = platform::fs::read_text(file);
    return text && is_dbt_property_file(file, tracker, *text);
}

bool has_yml_extension(const fs::path& path) {
    const std::string name = path.filename().native();
    // Example: "a.yml" passes; ".yml" has its only dot at position 0 and fails; "a.yaml" and
    // "a.YML" fail because the comparison is exact.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    return std::string_view(name).substr(dot + 1) == "yml";
}

bool is_model_file(const fs::path& path) {
    // The project file ends in ".yml" but is never treated as a model.
    return path.filename() != utils::config::kProjectFileName && has_yml_extension(path);
}

namespace {

// One search below a directory: what it passes over, and where it does not go.
class ModelFileSearch {
public:
    // dir and found are held by reference, so the search must not outlive them; for_each_yml_file
    // keeps both alive for as long as the search runs.
    ModelFileSearch(const fs::path& dir, const ExclusionManager& manager, ProgressTracker* tracker,
                    const fs::path& project_root, const std::function<void(const FoundFile&)>& found)
        : dir_(dir), manager_(manager), tracker_(tracker), guard_(project_root, dir), found_(found) {}

    // Whether the search may start: a link on the way from the project
    // directory to the directory searched counts as one met in the walk.
    bool start() {
        // The searched directory is checked against the guard built from the project root and that
        // same directory, so a link on the way from the project to it is caught here.
        if (auto inside = guard_.check(dir_); !inside) {
            warn_not_searching(dir_, inside.error());
            return false;
        }
        // Noting the root's dbt folders first lets enter refuse them at the first level of the
        // walk.
        note_dbt_folders(dir_);
        return true;
    }

    void consider(const platform::walk::Entry& entry) {
        if (entry.type != platform::walk::EntryType::file || !is_model_file(entry.path)) return;
        // dbt's own project file is logged alongside the property files, not offered as a model.
        if (dbt_utils::is_dbt_project_file(entry.path)) {
            if (tracker_ != nullptr) tracker_->log_dbt_property_file(display(entry.path));
            return;
        }
        // Patterns are matched relative to the searched directory dir_, not the project root.
        if (auto pattern = manager_.should_exclude_file(entry.path, dir_)) {
            if (tracker_ != nullptr) tracker_->log_excluded_file(display(entry.path), *pattern);
            return;
        }
        // Nothing behind a link out of the project is read, not even for its tags.
        if (entry.is_symlink && !guard_.check(entry.path)) return found_(FoundFile{entry.path, true});
        // When tag rules exist, the whole text is read once and reused for the property-file test.
        if (!manager_.exclude_tags().empty()) {
            auto text = platform::fs::read_text(entry.path);
            if (!text) {
                platform::term::print_line(fmt::format("⚠️  Warning: Failed to read file for tag checking: {} - {}",
                                                       display(entry.path), text.error().outermost()));
            } else if (auto tag = manager_.should_exclude_by_tags(*text)) {
                if (tracker_ != nullptr) tracker_->log_excluded_tag(display(entry.path), *tag);
                return;
            }
            // A file that cannot be read stays in: reading it as a model reports why.
            if (text && is_dbt_property_file(entry.path, tracker_, *text)) return;
        } else if (is_dbt_property_file_by_its_start(entry.path)) {
            return;
        }
        found_(FoundFile{entry.path, false});
    }

    // Whether the walk goes into a directory it came upon.
    bool enter(const platform::walk::Entry& entry) {
        // Both sides are normalized text, so different spellings of one folder still match.
        if (dbt_folders_.contains(platform::path_text::normalize(entry.path.native()))) return false;
        // Only directories reached through a link are checked; a plain subdirectory cannot leave
        // the searched tree.
        if (entry.is_symlink) {
            if (auto inside = guard_.check(entry.path); !inside) {
                warn_not_searching(entry.path, inside.error());
                return false;
            }
        }
        // Any entered folder may itself hold a dbt project whose output folders must be skipped.
        note_dbt_folders(entry.path);
        return true;
    }

private:
    static void warn_not_searching(const fs::path& dir, const platform::Error& error) {
        platform::term::print_line(
            fmt::format("⚠️  Warning: Not searching {}: {}", display(dir), error.outermost()));
    }

    // Whether the file is a dbt property file (then reported), told from its
    // start where that settles it: most model files name themselves first,
    // and the model reader reads them whole soon after.
    bool is_dbt_property_file_by_its_start(const fs::path& file) {
        // read_start fills up to the 4096-byte buffer and returns the number of bytes read.
        const auto read = platform::fs::read_start(file, start_);
        if (!read) return false;  // reading it as a model reports why
        const std::string_view start(start_.data(), *read);
        // A short read means the buffer holds the whole file, which lets the verdict be final.
        const auto verdict = dbt_utils::property_file_verdict(start, *read < start_.size());
        // An undecided start costs a second, full read of the file.
        if (verdict == dbt_utils::PropertyFileVerdict::undecided) return pass_over_dbt_property_file(file, tracker_);
        if (verdict == dbt_utils::PropertyFileVerdict::not_property_file) return false;
        if (tracker_ != nullptr) tracker_->log_dbt_property_file(display(file));
        return true;
    }

    // dbt's package and output folders of a dbt project the walk comes upon.
    void note_dbt_folders(const fs::path& folder) {
        for (const fs::path& own : dbt_utils::dbt_output_folders(folder)) {
            dbt_folders_.insert(platform::path_text::normalize(own.native()));
        }
    }

    const fs::path& dir_;
    const ExclusionManager& manager_;
    ProgressTracker* tracker_;
    // Reads keep to the project and the directory searched, as writes do.
    platform::WriteGuard guard_;
    const std::function<void(const FoundFile&)>& found_;
    std::unordered_set<std::string> dbt_folders_;
    std::array<char, 4096> start_;
};

}  // namespace

platform::Status for_each_yml_file(const fs::path& dir, SearchDepth depth, const ExclusionManager& manager,
                                   ProgressTracker* tracker, const fs::path& project_root,
                                   const std::function<void(const FoundFile&)>& found) {
    // A path that is missing, cannot be inspected or is not a directory fails here, before any
    // search state is built.
    const auto root = platform::walk::inspect(dir);
    if (!root || root->type != platform::walk::EntryType::directory) {
        return platform::fail(fmt::format("Path is not a directory: {}", display(dir)));
    }
    ModelFileSearch search(dir, manager, tracker, project_root, found);
    // A start refused by the guard has already printed a warning, and it still returns success
    // with nothing found.
    if (!search.start()) return {};
    const auto consider = [&](const platform::walk::Entry& entry) { search.consider(entry); };
    if (depth == SearchDepth::whole_tree) {
        platform::walk::walk_tree(dir, consider, {},
                                  [&](const platform::walk::Entry& entry) { return search.enter(entry); });
        return {};
    }
    // At a single level, subdirectories reach consider, which ignores anything that is not a file;
    // enter is not used here.
    auto entries = platform::walk::list_directory(dir);
    if (!entries) {
        const platform::Error& error = entries.error();
        // An error carrying an OS code is reported as that code's system text; otherwise the root
        // error's own text is used.
        return platform::fail(error.code() ? platform::os_error_text(error.code().value()) : error.root());
    }
    for (const auto& entry : *entries) consider(entry);
    return {};
}

platform::Result<std::vector<fs::path>> find_yml_files(const fs::path& dir, SearchDepth depth,
                                                       const ExclusionManager& manager, ProgressTracker* tracker,
                                                       const fs::path& project_root) {
    std::vector<fs::path> files;
    // Only the paths are kept; the leads_out flag is dropped.
    auto searched = for_each_yml_file(dir, depth, manager, tracker, project_root,
                                      [&](const FoundFile& file) { files.push_back(file.path); });
    if (!searched) return std::unexpected(std::move(searched.error()));
    return files;
}

void select_directory(const fs::path& dir, const ProjectContext* context, SearchDepth depth,
                      const SearchSettings& settings, std::vector<SelectedModelFile>& selected) {
    // Remembering the size lets a failed search undo its partial additions while keeping entries
    // from earlier calls.
    const std::size_t before = selected.size();
    auto searched = for_each_yml_file(
        dir, depth, settings.manager, &settings.tracker, settings.project_root, [&](const FoundFile& file) {
            selected.push_back(SelectedModelFile{file.path.native(), context, file.leads_out});
        });
    if (!searched) {
        // The failure is printed to stderr and not returned, so the caller goes on with what it
        // already had.
        selected.resize(before);
        term::eprint_line(fmt::format("在 {} 中查找 YML 文件时出错: {}", display(dir),
                                      term::err(searched.error().outermost(), term::red)));
    }
}

void select_file(const fs::path& file, const ProjectContext* context, const SearchSettings& settings,
                 std::vector<SelectedModelFile>& selected) {
    // Files that are not ".yml", and the project file, are ignored silently, without any log.
    if (!is_model_file(file)) return;
    // dbt's own files are never models, even named one by one.
    if (dbt_utils::is_dbt_project_file(file)) return settings.tracker.log_dbt_property_file(display(file));
    // Not read at all, not even to tell a property file, behind a link out of the project.
    if (!platform::WriteGuard(settings.project_root, file.parent_path()).check(file)) {
        return selected.push_back(SelectedModelFile{file.native(), context, true});
    }
    // Here the whole file is read to tell whether it is a property file, unlike the start-only
    // test in the walk.
    if (!pass_over_dbt_property_file(file, &settings.tracker)) {
        selected.push_back(SelectedModelFile{file.native(), context});
    }
}

void select_configured_paths(const std::vector<EffectivePath>& paths, SearchDepth depth, const SearchSettings& settings,
                             const std::function<void(const EffectivePath&)>& announce,
                             std::vector<SelectedModelFile>& selected) {
    for (const EffectivePath& entry : paths) {
        // Every path is announced before its existence is checked, so missing paths are announced
        // too.
        announce(entry);
        std::error_code ec;
        // A path that is neither a directory nor a regular file, including a missing one, is
        // skipped silently.
        if (fs::is_directory(entry.path, ec)) {
            select_directory(entry.path, entry.context, depth, settings, selected);
        } else if (fs::is_regular_file(entry.path, ec)) {
            select_file(entry.path, entry.context, settings, selected);
        }
    }
}

}  // namespace kivi_cli::model_files
