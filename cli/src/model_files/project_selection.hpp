#pragma once
// The one answer to which semantic-model files a run of `kivi parse` or
// `kivi deploy` takes up, and with which project section. Neither command
// decides anything about it on its own: each only words what the selection
// tells it, through a SelectionListener, in the order it happens.
//
// - Under a scope (a folder or file the user named inside the project): the
//   model files found there, each with the section whose place holds it.
// - Otherwise, place by place: each section's place (kiv.yml's one rule:
//   its semantic-model directories, else its model directories) is searched
//   through its whole tree, a file reached twice taken once with its first
//   section. Places beside the SQL files take part only when some section
//   names semantic-model directories; otherwise, and whenever the places
//   hold no model file at all, the fallback runs: the model directories, or
//   the project root when none are configured, searched as deep as the
//   command says. A file the user's exclusion rules pass over counts as
//   held, so no later search finds it again; each is told once.

#include <filesystem>
#include <optional>
#include <vector>

#include "model_files/exclusion.hpp"
#include "model_files/selection.hpp"
#include "platform/error.hpp"
#include "utils/config.hpp"
#include "utils/progress.hpp"

namespace kivi_cli::model_files {

// Why the fallback runs.
enum class FallbackReason {
    no_project_file,       // nothing configured at all
    no_semantic_places,    // no section names semantic-model directories
    places_gave_no_files,  // some do, but they hold no model file
};

class SelectionListener {
public:
    virtual ~SelectionListener() = default;

    // The rules for the next search; called before each one.
    virtual const ExclusionManager& exclusion_rules() = 0;

    // A directory of a section's place, before it is searched.
    virtual void place_starts(const utils::config::ModelPlace& place) = 0;
    // It is not a directory (or is missing).
    virtual void place_not_a_directory(const utils::config::ModelPlace& place) = 0;
    // Its search failed.
    virtual void place_search_failed(const utils::config::ModelPlace& place, const platform::Error& error) = 0;
    // Its search found no model file at all.
    virtual void place_empty(const utils::config::ModelPlace& place) = 0;
    // The files taken up from it (those not taken up from an earlier place).
    virtual void place_files(const utils::config::ModelPlace& place, std::vector<SelectedModelFile> files) = 0;

    // The fallback starts (before its rules are asked for) ...
    virtual void fallback_starts(FallbackReason reason) = 0;
    // ... and searches these model directories (none: the project root).
    virtual void fallback_paths(FallbackReason reason, const std::vector<utils::config::EffectivePath>& paths) = 0;
    // One of those directories, before it is searched.
    virtual void fallback_path(const utils::config::EffectivePath& path) = 0;
    // The files the fallback took up.
    virtual void fallback_files(std::vector<SelectedModelFile> files) = 0;

    // The scope, before it is searched.
    virtual void scope_starts(const std::filesystem::path& scope) = 0;
    // The files found under the scope, with their sections.
    virtual void scope_files(std::vector<SelectedModelFile> files) = 0;

protected:
    SelectionListener() = default;
    SelectionListener(const SelectionListener&) = default;
    SelectionListener& operator=(const SelectionListener&) = default;
};

struct SelectionRequest {
    std::filesystem::path root;                  // the project root: places are relative to it
    const utils::config::KiviConfig* config;     // null without a project file
    std::optional<std::filesystem::path> scope;  // only the model files under it
    SearchDepth fallback_depth;                  // how deep the fallback searches
    utils::progress::ProgressTracker& tracker;   // told of each file left out
};

// Where a run given --path works: the folder whose kiv.yml applies (where
// places and labels are relative to) and, when that is the project the user
// stands in rather than the target itself, the target as the scope of the run.
struct PathTarget {
    enum class Kind {
        project_root,    // the target holds a kiv.yml: selected as without --path
        inside_project,  // the target lies in the project the user stands in
        on_its_own,      // no kiv.yml applies: the target is searched as named
    };
    std::filesystem::path root;
    std::optional<std::filesystem::path> scope;
    Kind kind = Kind::project_root;
};

// The target itself when it is a folder holding a kiv.yml; else the current
// folder, with the target as scope, when the current folder holds one and
// the target lies inside it (a subfolder or a file of the project), where
// the system finds both (".." folded, links followed) or by their texts
// (".." folded); else the target itself.
PathTarget path_target(const std::filesystem::path& target, const std::filesystem::path& current_dir);

// Runs the selection, telling the listener as it goes. Fails only when the
// scope is missing ("指定的路径不存在: {scope}") or is neither a directory nor
// a ".yml" file ("指定的路径不是有效的 .yml 文件或目录: {scope}").
platform::Status select_model_files(const SelectionRequest& request, SelectionListener& listener);

// The section of the first place that holds the file, or null; the file's
// folder and the places are compared where the system finds them.
const utils::config::ProjectContext* section_holding(const std::filesystem::path& file,
                                                     const std::vector<utils::config::ModelPlace>& places);

}  // namespace kivi_cli::model_files
