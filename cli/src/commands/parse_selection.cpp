/*
 * ParseSelection is the parse side of model-file selection. model_files calls its hooks as it
 * walks the configured places, falls back to broader paths, or handles a scoped target. For each
 * event this class prints parse's wording, and it records place failures as ParseError entries in
 * the shared ParseProgress, which makes the run fail even when files are found. Kept files build
 * up in selected_ until they are taken.
 */
#include "commands/parse_selection.hpp"

#include <iterator>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"

namespace kivi_cli::commands::parse {

namespace fs = std::filesystem;
namespace term = platform::term;
using model_files::FallbackReason;
using platform::path_text::display;
using utils::config::EffectivePath;
using utils::config::ModelPlace;
using utils::config::ProjectContext;

namespace {

// Places without a project section are labelled "Global/Default".
std::string_view section_label(const ProjectContext* context) {
    return context != nullptr ? context->display_name() : std::string_view("Global/Default");
}

void list_path(const fs::path& path, const ProjectContext* context) {
    term::print_line(
        fmt::format("  - 路径: {}, 上下文: {}", display(path), term::out(section_label(context), term::dim)));
}

}  // namespace

// The heading is printed only before the first place; later places just add their line.
void ParseSelection::place_starts(const ModelPlace& place) {
    if (!places_listed_)
        term::print_after_empty_line(term::out("ℹ️ 使用 kiv.yml 中的有效语义模型路径:", term::dim));
    places_listed_ = true;
    list_path(place.path, place.context);
}

// The section label is built into a pseudo model name: a project shown as "sales" gives
// "project_sales_dir_not_found". The error's file column holds the place's path.
void ParseSelection::place_not_a_directory(const ModelPlace& place) {
    const std::string label(section_label(place.context));
    const std::string message =
        fmt::format("指定的语义模型路径不是目录或不存在于项目 '{}': {}", label, display(place.path));
    term::print_line(fmt::format("  ❌ {}", term::out(message, term::red)));
    progress_.errors.push_back(
        ParseError{display(place.path), fmt::format("project_{}_dir_not_found", label), {message}});
}

// The error is printed to stderr and recorded as "project_<label>_scan_failed" with the outermost
// message.
void ParseSelection::place_search_failed(const ModelPlace& place, const platform::Error& error) {
    term::eprint_line(
        fmt::format("在 {} 中查找 YML 文件时出错: {}", display(place.path), term::err(error.outermost(), term::red)));
    progress_.errors.push_back(ParseError{
        display(place.path), fmt::format("project_{}_scan_failed", section_label(place.context)), {error.outermost()}});
}

void ParseSelection::fallback_starts(FallbackReason reason) {
    // Only a fallback after the places gave no files prints a warning here; the other reasons get
    // their text in fallback_paths.
    if (reason != FallbackReason::places_gave_no_files) return;
    // The words deploy uses when it falls back the same way.
    term::print_after_empty_line(term::out(
        "⚠️  在 kiv.yml 项目中指定了语义模型路径，但可能没有生成模型或目录为空/不可访问。现在尝试基于更广泛的 "
        "model_paths 配置扫描单个 .yml 文件。",
        term::yellow));
}

void ParseSelection::fallback_paths(FallbackReason reason, const std::vector<EffectivePath>& paths) {
    // A missing kiv.yml, or no semantic places with no paths, means base_ itself is scanned. With
    // paths, their lines follow through fallback_path. Any other reason prints nothing.
    if (reason == FallbackReason::no_project_file) {
        term::print_after_empty_line(
            term::out(fmt::format("ℹ️ 没有找到 kiv.yml 并且没有提供特定路径。扫描目录: {}",
                                  display(base_)),
                      term::yellow));
    } else if (reason == FallbackReason::no_semantic_places && paths.empty()) {
        term::print_after_empty_line(term::out(
            fmt::format("ℹ️ 在 kiv.yml 中没有指定语义模型路径, 扫描目录: {}", display(base_)),
            term::yellow));
    } else if (reason == FallbackReason::no_semantic_places) {
        term::print_after_empty_line(term::out(
            "ℹ️ 在 kiv.yml 中没有指定语义模型路径, 使用有效的模型路径:", term::yellow));
    }
}

void ParseSelection::fallback_path(const EffectivePath& path) { list_path(path.path, path.context); }

void ParseSelection::scope_starts(const fs::path& scope) {
    term::print_after_empty_line(term::out(fmt::format("🔍 处理指定路径: {}", display(scope)), term::dim));
}

// Appends by moving, so repeated calls build up files. The caller's elements are left moved-from.
void ParseSelection::keep(std::vector<model_files::SelectedModelFile>& files) {
    selected_.insert(selected_.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
}

}  // namespace kivi_cli::commands::parse
