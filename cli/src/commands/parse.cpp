#include "commands/parse.hpp"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "commands/parse_progress.hpp"
#include "model_files/loading.hpp"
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

void print_after_empty_line(std::string_view text) {
    term::print_line("");
    term::print_line(text);
}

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

// Announces each configured path in parse's words and adds its files.
void select_listed_paths(const std::vector<utils::config::EffectivePath>& paths, const ExclusionManager& manager,
                         ParseProgress& progress, std::vector<SelectedModelFile>& selected) {
    model_files::select_configured_paths(
        paths, SearchDepth::whole_tree, manager, progress,
        [](const utils::config::EffectivePath& entry) {
            const std::string_view label =
                entry.context != nullptr ? entry.context->display_name() : std::string_view("Global/Default");
            term::print_line(fmt::format("  - 路径: {}, 上下文: {}", display(entry.path), term::out(label, term::dim)));
        },
        selected);
}

// The semantic-model files to check, each with the project section it came
// from: those under --path; else those of the project file's semantic-model
// paths or, when it names none, of its model paths, as deploy finds them;
// else those of the base directory.
platform::Result<std::vector<SelectedModelFile>> select_files(const std::optional<std::string>& path,
                                                              const fs::path& base,
                                                              const std::optional<KiviConfig>& config,
                                                              const ExclusionManager& manager,
                                                              ParseProgress& progress) {
    std::vector<SelectedModelFile> selected;
    if (path) {
        const fs::path target(*path);
        print_after_empty_line(term::out(fmt::format("🔍 处理指定路径: {}", display(target)), term::dim));
        std::error_code ec;
        const fs::file_status status = fs::status(target, ec);
        if (ec || status.type() == fs::file_type::not_found) {
            return platform::fail(fmt::format("指定的路径不存在: {}", display(target)));
        }
        if (fs::is_directory(status)) {
            model_files::select_directory(target, nullptr, SearchDepth::whole_tree, manager, progress, selected);
        } else if (fs::is_regular_file(status) && model_files::has_yml_extension(target)) {
            model_files::select_file(target, nullptr, progress, selected);
        } else {
            return platform::fail(fmt::format("指定的路径不是有效的 .yml 文件或目录: {}", display(target)));
        }
        return selected;
    }
    if (!config) {
        print_after_empty_line(term::out(
            fmt::format("ℹ️ 没有找到 kiv.yml 并且没有提供特定路径。扫描目录: {}", display(base)),
            term::yellow));
        model_files::select_directory(base, nullptr, SearchDepth::whole_tree, manager, progress, selected);
        return selected;
    }

    const auto semantic_paths = config->resolve_effective_semantic_model_paths(base);
    if (!semantic_paths.empty()) {
        print_after_empty_line(term::out("ℹ️ 使用 kiv.yml 中的有效语义模型路径:", term::dim));
        select_listed_paths(semantic_paths, manager, progress, selected);
        return selected;
    }
    // Models kept beside their SQL files: where deploy looks for them, each
    // with the section that gives its data source and schema.
    const auto model_paths = config->resolve_effective_model_paths(base);
    if (!model_paths.empty()) {
        print_after_empty_line(term::out(
            "ℹ️ 在 kiv.yml 中没有指定语义模型路径, 使用有效的模型路径:", term::yellow));
        select_listed_paths(model_paths, manager, progress, selected);
        return selected;
    }
    print_after_empty_line(
        term::out(fmt::format("ℹ️ 在 kiv.yml 中没有指定语义模型路径, 扫描目录: {}", display(base)),
                  term::yellow));
    model_files::select_directory(base, nullptr, SearchDepth::whole_tree, manager, progress, selected);
    return selected;
}

// Reads, completes and checks one file, recording the outcome in progress.
void process_file(const SelectedModelFile& file, const fs::path& base, const KiviConfig& settings,
                  ParseProgress& progress) {
    ++progress.processed;
    const auto relative = platform::path_text::strip_prefix(file.path, base.native());
    progress.current_file = platform::utf8::lossy(relative ? *relative : file.path);
    progress.log_status();

    const fs::path path(file.path);
    auto resolved = model_files::load_models(path, file.context, settings);
    if (!resolved) {
        const std::string error = resolved.error().error.outermost();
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
        if (!messages.empty()) {
            progress.errors.push_back(ParseError{progress.current_file, model.name, std::move(messages)});
            continue;
        }
        term::print_line(fmt::format("  ✅ 解析和验证: {}", term::out(model.name, term::magenta)));
        progress.successes.push_back(ParseSuccess{progress.current_file, model.name});
    }
}

}  // namespace

platform::Status parse_models_command(std::optional<std::string> path) {
    print_after_empty_line(term::out("🚀 开始 KivAI 模型解析...", term::bold));
    std::error_code ec;
    const fs::path current_dir = fs::current_path(ec);
    if (ec) return platform::fail(platform::os_error(ec.value()));

    const fs::path config_dir = path ? fs::path(*path) : current_dir;
    print_after_empty_line(term::out("⚙️ 正在查找 kiv.yml 配置...", term::dim));
    std::optional<KiviConfig> config;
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
    auto selection = select_files(path, base, config, manager, progress);
    if (!selection) return platform::fail(std::move(selection.error()));
    const std::vector<SelectedModelFile>& selected = *selection;

    progress.total = selected.size();
    print_after_empty_line(
        fmt::format("找到 {} 个语义模型 .yml 文件要解析。", term::out(std::to_string(progress.total), term::cyan)));
    if (selected.empty()) {
        print_after_empty_line(term::out("🤷 没有语义模型文件要解析。", term::yellow));
        progress.log_summary();
        return {};
    }

    print_after_empty_line(term::out("✨ 开始解析和验证过程...", term::dim));
    // Models without a project file are completed from nothing but themselves.
    const KiviConfig empty_config;
    const KiviConfig& settings = config ? *config : empty_config;
    progress.successes.reserve(selected.size());  // a file holds one model
    for (const SelectedModelFile& file : selected) process_file(file, base, settings, progress);

    progress.log_summary();
    if (!progress.errors.empty()) return platform::fail("在解析和验证期间发现错误。请检查上面的输出。");
    return {};
}

}  // namespace kivi_cli::commands::parse
