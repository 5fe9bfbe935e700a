#include "commands/init/project_file_creation.hpp"

#include <algorithm>
#include <utility>

#include "commands/init/manual_model_paths.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/prompt.hpp"
#include "platform/term/style.hpp"
#include "utils/config.hpp"

namespace kivi_cli::commands::init {

namespace term = platform::term;
using utils::config::KiviConfig;
using utils::config::ProjectContext;

namespace {

constexpr size_t kOptionsPerPage = 7;

// The dbt groups the user picks, or none when the model directories are to be
// typed instead: nothing picked, the manual option picked, or the question failed.
std::vector<DbtDerivedContextInfo> pick_dbt_contexts(const dbt_utils::DbtProjectFileContent& content,
                                                     const std::string& database,
                                                     const std::optional<std::string>& schema) {
    std::vector<DbtDerivedContextInfo> options =
        dbt_context_candidates(*content.models, content.model_paths, database, schema);
    const bool has_candidates = !options.empty();
    options.push_back(custom_context_option());

    term::print_line("");
    term::print_line("");
    if (has_candidates) {
        term::print_line(
            term::out("ℹ️ 在 dbt_project.yml 中找到潜在的模型配置（加上一个 '自定义' 选项）:",
                      term::dim));
        term::print_line("");
    } else {
        term::print_line(term::out(
            "ℹ️ 没有找到特定的 dbt 模型配置. 您可以选择 '自定义手动配置'.", term::dim));
    }

    std::vector<std::string> labels;
    labels.reserve(options.size());
    for (const DbtDerivedContextInfo& option : options) labels.push_back(option.label);
    auto picked = term::multi_select(
        "选择您想要为语义模型创建的 dbt 模型路径:", std::move(labels),
        "使用空格选择, 按回车确认. '自定义手动配置' 绕过 dbt-derived 上下文进行手动路径输入.", kOptionsPerPage);
    if (!picked) {
        term::eprint_line("在 dbt 配置选择期间发生错误: " + picked.error().outermost() + ". 继续手动设置...");
        return {};
    }
    if (std::any_of(picked->begin(), picked->end(), [&](size_t i) { return options[i].is_custom(); })) {
        term::print_line(term::out("自定义手动配置已选择. 继续手动模型路径配置...", term::yellow));
        return {};
    }
    if (picked->empty() && has_candidates) {
        term::print_line(term::out("没有选择 dbt 配置. 继续手动模型路径配置...", term::yellow));
    }
    std::vector<DbtDerivedContextInfo> chosen;
    chosen.reserve(picked->size());
    for (size_t i : *picked) chosen.push_back(std::move(options[i]));
    return chosen;
}

ProjectContext context_of(const std::string& data_source_name, DbtDerivedContextInfo info) {
    ProjectContext context;
    context.data_source_name = data_source_name;
    context.schema = std::move(info.effective_schema);
    context.database = std::move(info.effective_database);
    context.semantic_model_paths = info.paths;
    context.model_paths = std::move(info.paths);
    return context;
}

}  // namespace

platform::Status create_kivi_config_file(const std::filesystem::path& config_path, const std::string& data_source_name,
                                         const std::string& database, const std::optional<std::string>& schema) {
    const std::filesystem::path dbt_project_dir =
        config_path.has_parent_path() ? config_path.parent_path() : std::filesystem::path(".");

    std::vector<ProjectContext> contexts;
    if (const auto content = dbt_utils::parse_dbt_project_file_content(dbt_project_dir); content && content->models) {
        for (DbtDerivedContextInfo& info : pick_dbt_contexts(*content, database, schema)) {
            contexts.push_back(context_of(data_source_name, std::move(info)));
        }
    }
    if (contexts.empty()) {
        auto paths = ask_model_paths(dbt_project_dir);
        if (!paths) return platform::fail(std::move(paths.error()));
        ProjectContext context;
        context.data_source_name = data_source_name;
        context.schema = schema;
        context.database = database;
        context.semantic_model_paths = *paths;
        context.model_paths = std::move(*paths);
        contexts.push_back(std::move(context));
    }

    KiviConfig config;
    config.projects = std::move(contexts);
    if (auto saved = config.save(config_path); !saved) return saved;
    term::print_line(term::out("✅", term::green) + " " +
                     term::out("Created kiv.yml at " + platform::path_text::display(config_path), term::green));
    return {};
}

}  // namespace kivi_cli::commands::init
