/*
 * Runs `kivi parse`. It finds the kiv.yml for the target, selects the model files through
 * model_files::select_model_files with ParseSelection doing the reporting and collecting, then
 * loads each file and checks its models for the description placeholder. One ParseProgress is
 * shared by selection (exclusion counts and place errors) and by processing (counts, successes and
 * model errors). Errors recorded during selection therefore fail the run as well. A kiv.yml that
 * is missing or unreadable is not fatal: the run goes on with default exclusions and an empty
 * config.
 */
#include "commands/parse.hpp"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "commands/parse_progress.hpp"
#include "commands/parse_selection.hpp"
#include "model_files/loading.hpp"
#include "model_files/project_selection.hpp"
#include "model_files/selection.hpp"
#include "platform/error.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "platform/utf8.hpp"
#include "semantic_layer/models.hpp"
#include "utils/config.hpp"

namespace kivi_cli::commands::parse {

namespace fs = std::filesystem;
namespace term = platform::term;
using model_files::ExclusionManager;
using model_files::SearchDepth;
using model_files::SelectedModelFile;
using platform::path_text::display;
using semantic_layer::models::Model;
using utils::config::KiviConfig;

namespace {

constexpr std::string_view kPlaceholder = "{DESCRIPTION_NEEDED}";

// An absent description never counts. The placeholder may sit anywhere in the text, so "Revenue
// {DESCRIPTION_NEEDED}" counts.
bool has_placeholder(const std::optional<std::string>& description) {
    return description && description->find(kPlaceholder) != std::string::npos;
}

// The messages for every description that still holds the placeholder.
std::vector<std::string> placeholder_messages(const Model& model) {
    std::vector<std::string> messages;
    const auto check = [&](std::string_view what, const std::string& name,
                           const std::optional<std::string>& description) {
        if (!has_placeholder(description)) return;
        messages.push_back(fmt::format("{} '{}' 描述包含占位符 '{}'。请提供一个描述。", what, name, kPlaceholder));
    };
    if (has_placeholder(model.description)) {
        messages.push_back(fmt::format("模型描述包含占位符 '{}'。请提供一个描述。", kPlaceholder));
    }
    for (const auto& d : model.dimensions) check("维度", d.name, d.description);
    for (const auto& m : model.measures) check("度量", m.name, m.description);
    // Metrics are reported in the wording of measures.
    for (const auto& m : model.metrics) check("度量", m.name, m.description);
    for (const auto& f : model.filters) check("过滤器", f.name, f.description);
    return messages;
}

// Reads, completes and checks one file, recording the outcome in progress.
void process_file(const SelectedModelFile& file, const fs::path& base, const KiviConfig& settings,
                  ParseProgress& progress) {
    // The file is counted before loading, so the status line numbers from 1 and files that fail
    // still count as processed.
    ++progress.processed;
    // The label is relative to base when the file lies under it, and the full path otherwise. It
    // passes through utf8::lossy before being stored and printed.
    const auto relative = platform::path_text::strip_prefix(file.path, base.native());
    progress.current_file = platform::utf8::lossy(relative ? *relative : file.path);
    progress.log_status();

    const fs::path path(file.path);
    auto resolved = model_files::load_models(file, settings);
    if (!resolved) {
        const std::string error = resolved.error().error.outermost();
        // A failure in the read step and a failure in any later step get different placeholder
        // model names in the error list. In both cases none of the file's models is checked.
        if (resolved.error().step == model_files::LoadStep::read) {
            term::print_line(
                fmt::format("  ❌ 解析语义模型文件 {} 时出错: {}", display(path), term::out(error, term::red)));
            progress.errors.push_back(ParseError{progress.current_file, "<解析错误>", {error}});
        } else {
            term::print_line(
                fmt::format("  ❌ 在 {} 中解析模型配置时出错: {}", display(path), term::out(error, term::red)));
            progress.errors.push_back(ParseError{progress.current_file, "<文件级解析错误>", {error}});
        }
        return;
    }
    for (const Model& model : *resolved) {
        auto messages = placeholder_messages(model);
        // A model with any placeholder is listed once with all its messages and is not counted as
        // a success. Later models in the same file are still checked.
        if (!messages.empty()) {
            progress.errors.push_back(ParseError{progress.current_file, model.name, std::move(messages)});
            continue;
        }
        term::print_line(fmt::format("  ✅ 解析和验证: {}", term::out(model.name, term::magenta)));
        progress.successes.push_back(ParseSuccess{progress.current_file, model.name});
    }
}

// One message covers every failed run; the details are already printed above it.
platform::Status failed_run() { return platform::fail("在解析和验证期间发现错误。请检查上面的输出。"); }

}  // namespace

platform::Status parse_models_command(std::optional<std::string> path) {
    term::print_after_empty_line(term::out("🚀 开始 KivAI 模型解析...", term::bold));
    std::error_code ec;
    // Failing to read the current directory is the only failure before the config lookup. It is
    // reported as the OS error from ec.
    const fs::path current_dir = fs::current_path(ec);
    if (ec) return platform::fail(platform::os_error(ec.value()));

    // With --path, the kiv.yml of that folder or, failing that, of the project the user stands in.
    const model_files::PathTarget target =
        path ? model_files::path_target(*path, current_dir) : model_files::PathTarget{current_dir, std::nullopt};
    const fs::path& config_dir = target.root;
    term::print_after_empty_line(term::out("⚙️ 正在查找 kiv.yml 配置...", term::dim));
    std::optional<KiviConfig> config;
    // There are three outcomes: a read error (warning, continue without config), no file (notice),
    // or a config that is then used for exclusions and completion.
    auto loaded = KiviConfig::load_from_dir(config_dir);
    if (!loaded) {
        term::print_line(
            fmt::format("  ⚠️ 读取 kiv.yml 时出错: {}. 继续解析文件或使用默认配置。",
                        term::out(loaded.error().outermost(), term::yellow)));
    } else if (std::optional<KiviConfig>& found = *loaded; !found) {
        term::print_line(
            fmt::format("  ℹ️ 在 {} 没有找到 kiv.yml。将直接解析文件或使用默认配置。",
                        term::out(display(config_dir), term::yellow)));
    } else {
        config = std::move(*found);
        term::print_line(fmt::format("  ✅ 在 {} 找到 kiv.yml", display(config_dir / utils::config::kProjectFileName)));
    }

    const fs::path& base = config_dir;
    term::print_line(fmt::format("有效配置目录: {}", term::out(display(base), term::dim)));
    const ExclusionManager manager = config ? ExclusionManager(*config) : ExclusionManager();

    ParseProgress progress;
    // Records into progress during selection; the request also passes progress as its tracker.
    ParseSelection selection(base, manager, progress);
    // As deep as deploy's search, which is always recursive.
    const model_files::SelectionRequest request{
        .root = base,
        .config = config ? &*config : nullptr,
        // A target that no kiv.yml applies to is searched as named.
        .scope = target.kind == model_files::PathTarget::Kind::on_its_own ? std::optional(target.root) : target.scope,
        .fallback_depth = SearchDepth::whole_tree,
        .tracker = progress,
    };
    // A selection failure is returned as is, without a summary.
    if (auto selected = model_files::select_model_files(request, selection); !selected) return selected;
    // take() is called on an rvalue and moves the collected files out of the selection.
    const std::vector<SelectedModelFile> selected = std::move(selection).take();

    progress.total = selected.size();
    term::print_after_empty_line(
        fmt::format("找到 {} 个语义模型 .yml 文件要解析。", term::out(std::to_string(progress.total), term::cyan)));
    // Even with no files the run fails when selection recorded errors, for example a configured
    // place that is not a directory.
    if (selected.empty()) {
        term::print_after_empty_line(term::out("🤷 没有语义模型文件要解析。", term::yellow));
        progress.log_summary();
        return progress.errors.empty() ? platform::Status{} : failed_run();
    }

    term::print_after_empty_line(term::out("✨ 开始解析和验证过程...", term::dim));
    // Models without a project file are completed from nothing but themselves.
    const KiviConfig empty_config;
    const KiviConfig& settings = config ? *config : empty_config;
    progress.successes.reserve(selected.size());  // a file holds one model
    for (const SelectedModelFile& file : selected) process_file(file, base, settings, progress);

    progress.log_summary();
    return progress.errors.empty() ? platform::Status{} : failed_run();
}

}  // namespace kivi_cli::commands::parse
