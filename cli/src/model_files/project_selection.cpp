#include "model_files/project_selection.hpp"

#include <algorithm>
#include <string>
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

namespace {

// The path as one text for every way of writing it ("a//b/./c" and "a/b/c"
// alike), made absolute so that relative and absolute spellings meet.
std::string comparable(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return platform::path_text::normalize((ec ? path : absolute).native());
}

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

platform::Status select_scope(const SelectionRequest& request, const fs::path& scope,
                              const std::vector<ModelPlace>& places, SelectionListener& listener) {
    listener.scope_starts(scope);
    std::error_code ec;
    const fs::file_status status = fs::status(scope, ec);
    if (ec || status.type() == fs::file_type::not_found) {
        return platform::fail(fmt::format("指定的路径不存在: {}", display(scope)));
    }
    std::vector<SelectedModelFile> files;
    if (fs::is_directory(status)) {
        const SearchSettings settings{listener.exclusion_rules(), request.tracker, request.root};
        select_directory(scope, nullptr, SearchDepth::whole_tree, settings, files);
    } else if (fs::is_regular_file(status) && has_yml_extension(scope)) {
        select_file(scope, nullptr, request.tracker, files);
    } else {
        return platform::fail(fmt::format("指定的路径不是有效的 .yml 文件或目录: {}", display(scope)));
    }
    for (SelectedModelFile& file : files) file.context = section_holding(file.path, places);
    listener.scope_files(std::move(files));
    return {};
}

// Searches each place in order; true when any file was taken up.
bool select_places(const std::vector<ModelPlace>& places, const SelectionRequest& request, SelectionListener& listener,
                   std::unordered_set<std::string>& seen) {
    bool took_up_files = false;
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
            for_each_yml_file(place.path, SearchDepth::whole_tree, listener.exclusion_rules(), &request.tracker,
                              request.root, [&](const FoundFile& file) {
                                  files.push_back(SelectedModelFile{file.path.native(), place.context, file.leads_out});
                              });
        if (!searched) {
            listener.place_search_failed(place, searched.error());
        } else if (files.empty()) {
            listener.place_empty(place);
        } else {
            files = not_seen_before(std::move(files), seen);
            took_up_files = took_up_files || !files.empty();
            listener.place_files(place, std::move(files));
        }
    }
    return took_up_files;
}

void select_fallback(const SelectionRequest& request, FallbackReason reason, SelectionListener& listener,
                     std::unordered_set<std::string>& seen) {
    listener.fallback_starts(reason);
    const SearchSettings settings{listener.exclusion_rules(), request.tracker, request.root};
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

}  // namespace

const ProjectContext* section_holding(const fs::path& file, const std::vector<ModelPlace>& places) {
    const std::string file_text = comparable(file);
    for (const ModelPlace& place : places) {
        if (platform::path_text::strip_prefix(file_text, comparable(place.path))) return place.context;
    }
    return nullptr;
}

PathTarget path_target(const fs::path& target, const fs::path& current_dir) {
    const auto holds_project_file = [](const fs::path& dir) {
        std::error_code ec;
        return fs::exists(dir / utils::config::kProjectFileName, ec);
    };
    std::error_code ec;
    if (fs::is_directory(target, ec) && holds_project_file(target)) return {target, std::nullopt};
    if (holds_project_file(current_dir) &&
        platform::path_text::strip_prefix(comparable(target), comparable(current_dir))) {
        return {current_dir, target};
    }
    return {target, std::nullopt};
}

platform::Status select_model_files(const SelectionRequest& request, SelectionListener& listener) {
    const std::vector<ModelPlace> places =
        request.config != nullptr ? request.config->resolve_model_places(request.root) : std::vector<ModelPlace>{};
    if (request.scope) return select_scope(request, *request.scope, places, listener);

    std::unordered_set<std::string> seen;
    const bool separate_directories = has_semantic_model_directory(places);
    // Models kept beside their SQL files alone are found by the fallback, as they always were.
    if (separate_directories && select_places(places, request, listener, seen)) return {};
    const FallbackReason reason = request.config == nullptr ? FallbackReason::no_project_file
                                  : separate_directories    ? FallbackReason::places_gave_no_files
                                                            : FallbackReason::no_semantic_places;
    select_fallback(request, reason, listener, seen);
    return {};
}

}  // namespace kivi_cli::model_files
