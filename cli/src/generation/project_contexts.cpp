/*
 * Matches dbt SQL files to the project contexts of kiv.yml and finds where each context's semantic
 * models go. owning_context tries the contexts in order with context_holds. context_holds tests
 * each model path entry in one of two ways: as a folder the file lies below, or, when the folded
 * rest of the entry holds a wildcard character, as a pattern anchored at the folder entry_start
 * gives. context_place turns a context's first semantic_model_paths entry into a folder.
 */
#include "generation/project_contexts.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "generation/model_file_place.hpp"
#include "platform/path_text.hpp"
#include "platform/utf8.hpp"
#include "platform/wildcard.hpp"

namespace kivi_cli::generation {

namespace stdfs = std::filesystem;
using utils::config::KiviConfig;
using utils::config::ProjectContext;

namespace {

bool names_a_pattern(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

// A pattern entry names files as the scan expands it: below the folder it
// starts from, a "*" never reaching across a "/".
bool pattern_holds(const EntryStart& start, const stdfs::path& sql_file) {
    // The pattern is compiled on every call. An entry that does not compile holds no file.
    const auto pattern = platform::wildcard::Pattern::compile(start.rest);
    if (!pattern) return false;
    std::optional<std::string> text = sql_file.native();
    if (!start.rest.starts_with('/')) text = platform::path_text::strip_prefix(sql_file.native(), start.dir.native());
    return text && pattern->matches(*text, {.require_literal_separator = true});
}

bool entry_holds(const std::string& entry, const stdfs::path& sql_file, const stdfs::path& project_dir) {
    // A blank entry is never treated as the project folder, so it cannot claim every file.
    if (platform::unicode::trim_white_space(entry).empty()) return false;
    const EntryStart start = entry_start(project_dir, entry);
    // The wildcard test looks at the folded rest, not the raw entry.
    if (names_a_pattern(start.rest)) return pattern_holds(start, sql_file);
    return path_below(sql_file, utils::config::configured_path(project_dir, entry)).has_value();
}

}  // namespace

EntryStart entry_start(const stdfs::path& project_dir, std::string_view entry) {
    const std::string folded = platform::path_text::fold(entry);
    const auto [climbs, rest] = platform::path_text::split_leading_climbs(folded);
    const stdfs::path dir = climbs.empty() ? project_dir : utils::config::configured_path(project_dir, climbs);
    return EntryStart{dir, std::string(rest)};
}

std::vector<ProjectContext> generation_contexts(const KiviConfig& config) {
    if (!config.projects) {
        ProjectContext top_level;
        top_level.model_paths = config.model_paths;
        top_level.semantic_model_paths = config.semantic_model_paths;
        return {top_level};
    }
    // An empty list still yields one default context, so index 0 exists for owning_context and
    // places_of.
    if (config.projects->empty()) return {ProjectContext{}};
    return *config.projects;
}

bool context_holds(const ProjectContext& context, const stdfs::path& sql_file, const stdfs::path& project_dir) {
    if (!context.model_paths) return false;
    return std::ranges::any_of(*context.model_paths,
                               [&](const std::string& entry) { return entry_holds(entry, sql_file, project_dir); });
}

std::size_t owning_context(const std::vector<ProjectContext>& contexts, const stdfs::path& sql_file,
                           const stdfs::path& project_dir) {
    for (std::size_t i = 0; i < contexts.size(); ++i) {
        if (context_holds(contexts[i], sql_file, project_dir)) return i;
    }
    // A file no context claims goes to the first context. That context always exists, since
    // generation_contexts never returns an empty list.
    return 0;
}

std::optional<stdfs::path> context_place(const ProjectContext& context, const stdfs::path& project_dir) {
    if (!context.semantic_model_paths || context.semantic_model_paths->empty()) return std::nullopt;
    const std::string& first = context.semantic_model_paths->front();
    // Only the first entry counts. If it is empty, models go beside their SQL files, even when
    // later entries are set.
    if (first.empty()) return std::nullopt;
    return utils::config::configured_path(project_dir, first);
}

}  // namespace kivi_cli::generation
