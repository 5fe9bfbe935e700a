#include "model_files/project_selection.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "platform/path_text.hpp"

namespace kivi_cli::model_files {

namespace fs = std::filesystem;
using platform::path_text::display;
using utils::config::EffectivePath;
using utils::config::ModelPlace;
using utils::config::ProjectContext;
using utils::progress::ProgressTracker;

namespace {

// The path as one text for every way of writing it ("a//b/./c", "a/x/../b/c"
// and "a/b/c" alike, by the text alone), made absolute so that relative and
// absolute spellings meet.
std::string comparable(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return platform::path_text::fold((ec ? path : absolute).native());
}

// Where a folder is, as the system finds it: absolute, ".." folded and every
// link resolved, so that whether one path lies inside another does not depend
// on how either is written.
std::string resolved(const fs::path& folder) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    return ec ? comparable(folder) : canonical.native();
}

// Whether `path` is `dir` or lies below it, both in the same form.
bool lies_within(const std::string& path, const std::string& dir) {
    return platform::path_text::strip_prefix(path, dir).has_value();
}

// Forwards what the searches of one selection leave out. A file the user's
// rules exclude is told once, however many searches meet it, and counts as
// held by the places: it is theirs, only passed over.
class ExclusionRecord final : public ProgressTracker {
public:
    explicit ExclusionRecord(ProgressTracker& tracker) : tracker_(tracker) {}

    void log_excluded_file(std::string_view file, std::string_view pattern) override {
        if (first_time(file)) tracker_.log_excluded_file(file, pattern);
    }
    void log_excluded_tag(std::string_view file, std::string_view tag) override {
        if (first_time(file)) tracker_.log_excluded_tag(file, tag);
    }
    void log_dbt_property_file(std::string_view file) override { tracker_.log_dbt_property_file(file); }

    bool excluded_any() const { return !excluded_.empty(); }

private:
    bool first_time(std::string_view file) { return excluded_.insert(comparable(fs::path(file))).second; }

    ProgressTracker& tracker_;
    std::unordered_set<std::string> excluded_;
};

// The files not reached before, in order; remembers them.
std::vector<SelectedModelFile> not_seen_before(std::vector<SelectedModelFile> files,
                                               std::unordered_set<std::string>& seen) {
    std::erase_if(files, [&](const SelectedModelFile& file) { return !seen.insert(comparable(file.path)).second; });
    return files;
}

bool has_semantic_model_directory(const std::vector<ModelPlace>& places) {
    return std::ranges::any_of(
        places, [](const ModelPlace& place) { return place.kind == ModelPlace::Kind::semantic_model_directory; });
}

// Which section's place holds a file, told from where both are resolved: a
// file reached through a link or a spelling with ".." still finds its place.
class SectionLookup {
public:
    explicit SectionLookup(const std::vector<ModelPlace>& places) {
        for (const ModelPlace& place : places) places_.emplace_back(resolved(place.path), place.context);
    }

    const ProjectContext* operator()(const fs::path& file) {
        // Files come folder by folder: the folder resolved last usually serves.
        const fs::path folder = file.parent_path();
        if (folder.native() != last_folder_ || last_resolved_.empty()) {
            last_folder_ = folder.native();
            last_resolved_ = resolved(folder.empty() ? fs::path(".") : folder);
        }
        const std::string where = (fs::path(last_resolved_) / file.filename()).native();
        for (const auto& [place, context] : places_) {
            if (lies_within(where, place)) return context;
        }
        return nullptr;
    }

private:
    std::vector<std::pair<std::string, const ProjectContext*>> places_;
    std::string last_folder_;
    std::string last_resolved_;
};

platform::Status select_scope(const SelectionRequest& request, const fs::path& scope,
                              const std::vector<ModelPlace>& places, SelectionListener& listener,
                              ProgressTracker& tracker) {
    listener.scope_starts(scope);
    std::error_code ec;
    const fs::file_status status = fs::status(scope, ec);
    if (ec || status.type() == fs::file_type::not_found) {
        return platform::fail(fmt::format("指定的路径不存在: {}", display(scope)));
    }
    std::vector<SelectedModelFile> files;
    if (fs::is_directory(status)) {
        const SearchSettings settings{listener.exclusion_rules(), tracker, request.root};
        select_directory(scope, nullptr, SearchDepth::whole_tree, settings, files);
    } else if (fs::is_regular_file(status) && has_yml_extension(scope)) {
        select_file(scope, nullptr, SearchSettings{listener.exclusion_rules(), tracker, request.root}, files);
    } else {
        return platform::fail(fmt::format("指定的路径不是有效的 .yml 文件或目录: {}", display(scope)));
    }
    SectionLookup section_of(places);
    for (SelectedModelFile& file : files) file.context = section_of(file.path);
    listener.scope_files(std::move(files));
    return {};
}

// Searches each place in order; true when the places hold any model file,
// taken up or passed over by the user's exclusion rules.
bool select_places(const std::vector<ModelPlace>& places, const SelectionRequest& request, SelectionListener& listener,
                   ExclusionRecord& tracker, std::unordered_set<std::string>& seen) {
    bool found_files = false;
    for (const ModelPlace& place : places) {
        listener.place_starts(place);
        std::error_code ec;
        if (!fs::is_directory(place.path, ec)) {
            // A model directory that is missing is passed over, as the fallback passes over it.
            if (place.kind == ModelPlace::Kind::semantic_model_directory) listener.place_not_a_directory(place);
            continue;
        }
        std::vector<SelectedModelFile> files;
        auto searched =
            for_each_yml_file(place.path, SearchDepth::whole_tree, listener.exclusion_rules(), &tracker, request.root,
                              [&](const FoundFile& file) {
                                  files.push_back(SelectedModelFile{file.path.native(), place.context, file.leads_out});
                              });
        if (!searched) {
            listener.place_search_failed(place, searched.error());
        } else if (files.empty()) {
            listener.place_empty(place);
        } else {
            found_files = true;
            listener.place_files(place, not_seen_before(std::move(files), seen));
        }
    }
    return found_files || tracker.excluded_any();
}

void select_fallback(const SelectionRequest& request, FallbackReason reason, SelectionListener& listener,
                     ProgressTracker& tracker, std::unordered_set<std::string>& seen) {
    listener.fallback_starts(reason);
    const SearchSettings settings{listener.exclusion_rules(), tracker, request.root};
    const std::vector<EffectivePath> paths = request.config != nullptr
                                                 ? request.config->resolve_effective_model_paths(request.root)
                                                 : std::vector<EffectivePath>{};
    listener.fallback_paths(reason, paths);
    std::vector<SelectedModelFile> files;
    if (paths.empty()) {
        select_directory(request.root, nullptr, request.fallback_depth, settings, files);
    } else {
        select_configured_paths(
            paths, request.fallback_depth, settings, [&](const EffectivePath& path) { listener.fallback_path(path); },
            files);
    }
    listener.fallback_files(not_seen_before(std::move(files), seen));
}

bool holds_project_file(const fs::path& dir) {
    std::error_code ec;
    return fs::is_directory(dir, ec) && fs::exists(dir / utils::config::kProjectFileName, ec);
}

}  // namespace

const ProjectContext* section_holding(const fs::path& file, const std::vector<ModelPlace>& places) {
    return SectionLookup(places)(file);
}

PathTarget path_target(const fs::path& target, const fs::path& current_dir) {
    if (holds_project_file(target)) return {target, std::nullopt, PathTarget::Kind::project_root};
    // Inside is where the system finds the target, however its text leads there; a
    // target whose text stays inside is the project's too, so that a link in it that
    // leads out is refused as the project's links are, not searched as a folder of its own.
    if (holds_project_file(current_dir) && (lies_within(resolved(target), resolved(current_dir)) ||
                                            lies_within(comparable(target), comparable(current_dir)))) {
        return {current_dir, target, PathTarget::Kind::inside_project};
    }
    return {target, std::nullopt, PathTarget::Kind::on_its_own};
}

platform::Status select_model_files(const SelectionRequest& request, SelectionListener& listener) {
    const std::vector<ModelPlace> places =
        request.config != nullptr ? request.config->resolve_model_places(request.root) : std::vector<ModelPlace>{};
    ExclusionRecord tracker(request.tracker);
    if (request.scope) return select_scope(request, *request.scope, places, listener, tracker);

    std::unordered_set<std::string> seen;
    const bool separate_directories = has_semantic_model_directory(places);
    // Models kept beside their SQL files alone are found by the fallback, as they always were.
    if (separate_directories && select_places(places, request, listener, tracker, seen)) return {};
    const FallbackReason reason = request.config == nullptr ? FallbackReason::no_project_file
                                  : separate_directories    ? FallbackReason::places_gave_no_files
                                                            : FallbackReason::no_semantic_places;
    select_fallback(request, reason, listener, tracker, seen);
    return {};
}

}  // namespace kivi_cli::model_files
