/*
 * Builds a new kiv.yml by offering the dbt groups of the project's own model tree as project
 * contexts, or by asking for model directories by hand. The option list is built by a recursive
 * walk that hands database and schema down from each group to its subgroups. Groups whose paths
 * hold no directory are then dropped, and a manual option is appended at the end. Each picked
 * option becomes one ProjectContext. When none is picked, the manual question yields a single
 * context built from the caller's database and schema. The contexts are saved together, and
 * nothing is written before every question has been answered.
 */
#include "commands/init/project_file_creation.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/ranges.h>

#include "commands/init/prompts.hpp"
#include "dbt_utils/dbt_project_file.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/prompt.hpp"
#include "platform/term/style.hpp"
#include "platform/utf8.hpp"
#include "utils/config.hpp"

namespace kivi_cli::commands::init {

namespace term = platform::term;
using utils::config::KiviConfig;
using utils::config::ProjectContext;

namespace {

constexpr std::string_view kCustomContextLabel = "自定义手动配置";

// Labels are shown by the choice prompt, which draws on stderr.
std::string styled(std::string_view text, term::Style style) { return term::err(text, style); }

// A first-level group covers the base paths themselves; a subgroup covers the
// folder its keys name under each of them.
std::vector<std::string> group_paths(const std::vector<std::string>& key_path,
                                     const std::vector<std::string>& base_model_paths) {
    std::vector<std::string> paths;
    paths.reserve(base_model_paths.size());
    for (const std::string& base : base_model_paths) {
        if (key_path.empty()) {
            paths.push_back(base);
            continue;
        }
        std::filesystem::path path(base);
        for (const std::string& key : key_path) path /= key;
        paths.push_back(platform::path_text::display(path));
    }
    // std::string compares as unsigned bytes, so this is byte order.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

std::string label_of(const std::string& id, const std::optional<std::string>& schema, const std::string& database,
                     const std::vector<std::string>& paths) {
    return styled(id, term::bold_blue) + " (schema: " + styled(schema ? *schema : "default (CLI)", term::cyan) +
           ", db: " + styled(database, term::cyan) + ", paths: [" +
           styled(fmt::format("{}", fmt::join(paths, ", ")), term::dim) + "])";
}

// What stays the same throughout the tree of one top-level group.
struct CandidateSearch {
    // Every member is a reference, so a CandidateSearch lives only for the one call that builds it
    // on the stack.
    std::vector<DbtDerivedContextInfo>& candidates;
    const std::vector<std::string>& base_model_paths;
    const std::string& root_key;
    const std::string& default_database;
    const std::optional<std::string>& default_schema;
};

void collect_potential_dbt_contexts_recursive(const CandidateSearch& search,
                                              const dbt_utils::DbtModelGroupConfig& group,
                                              const std::vector<std::string>& key_path,
                                              const std::optional<std::string>& inherited_database,
                                              const std::optional<std::string>& inherited_schema) {
    // The group's own setting, else its parent's, else the data source's.
    const std::string effective_database =
        group.group_database.value_or(inherited_database.value_or(search.default_database));
    // Starts from the data source's schema; the group's own schema wins, then the parent's
    // effective one, which already holds the default when no ancestor set one.
    std::optional<std::string> effective_schema = search.default_schema;
    if (group.group_schema) {
        effective_schema = group.group_schema;
    } else if (inherited_schema) {
        effective_schema = inherited_schema;
    }

    // The top-level key is never added to the paths: group "shop" covers the base paths
    // themselves, and "shop" → "staging" covers "models/staging" for a base path of "models".
    std::vector<std::string> paths = group_paths(key_path, search.base_model_paths);
    // Without base paths a group covers nothing, but its subgroups are still looked at.
    if (!paths.empty()) {
        // The id names the group by its full dotted key, e.g. "shop.staging.orders".
        std::string id = search.root_key;
        for (const std::string& key : key_path) id += "." + key;
        std::string label = label_of(id, effective_schema, effective_database, paths);
        search.candidates.push_back(DbtDerivedContextInfo{
            .label = std::move(label),
            .paths = std::move(paths),
            .effective_database = effective_database,
            .root_key = search.root_key,
            .effective_schema = effective_schema,
        });
    }

    std::vector<std::string> child_path = key_path;
    for (const auto& [key, child] : group.subgroups) {
        child_path.push_back(key);
        // The parent's effective values are passed down, so a grandchild inherits from its nearest
        // ancestor that set one.
        collect_potential_dbt_contexts_recursive(search, child, child_path, effective_database, effective_schema);
        child_path.pop_back();
    }
}

}  // namespace

std::vector<DbtDerivedContextInfo> dbt_context_candidates(const dbt_utils::DbtProjectModelsBlock& models,
                                                          const std::vector<std::string>& base_model_paths,
                                                          const std::string& default_database,
                                                          const std::optional<std::string>& default_schema) {
    std::vector<DbtDerivedContextInfo> candidates;
    for (const auto& [key, group] : models.groups) {
        // The search is rebuilt for each top-level key, because root_key differs for each and is
        // kept by reference.
        const CandidateSearch search{candidates, base_model_paths, key, default_database, default_schema};
        collect_potential_dbt_contexts_recursive(search, group, {}, std::nullopt, std::nullopt);
    }
    // Each label starts with the dotted key path, so a group sorts before its subgroups.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const DbtDerivedContextInfo& a, const DbtDerivedContextInfo& b) { return a.label < b.label; });
    return candidates;
}

namespace {

// The project's own first-level group, when the models tree has one: the
// groups beside it configure installed packages, whose folders are not here.
dbt_utils::DbtProjectModelsBlock own_tree(const dbt_utils::DbtProjectFileContent& content) {
    // Without a models block there are no groups and so no options.
    if (!content.models) return {};
    if (content.name) {
        const auto own = content.models->groups.find(*content.name);
        if (own != content.models->groups.end()) {
            dbt_utils::DbtProjectModelsBlock tree;
            tree.groups.insert(*own);
            return tree;
        }
    }
    // Without a project name, or without a group of that name, every first-level group is kept.
    return *content.models;
}

// Keys of single models configure a file, not a folder: only a directory
// there makes a group worth offering.
bool covers_a_directory(const DbtDerivedContextInfo& option, const std::filesystem::path& dbt_project_dir) {
    // One existing directory is enough; a path to a single model file, or one that cannot be
    // checked, does not count.
    return std::any_of(option.paths.begin(), option.paths.end(), [&](const std::string& path) {
        std::error_code ec;
        return std::filesystem::is_directory(dbt_project_dir / path, ec);  // an absolute path stands for itself
    });
}

}  // namespace

std::vector<DbtDerivedContextInfo> offered_dbt_contexts(const dbt_utils::DbtProjectFileContent& content,
                                                        const std::filesystem::path& dbt_project_dir,
                                                        const std::string& default_database,
                                                        const std::optional<std::string>& default_schema) {
    // Settings are inherited through the whole tree before any option is left out.
    std::vector<DbtDerivedContextInfo> options =
        dbt_context_candidates(own_tree(content), content.model_paths, default_database, default_schema);
    // Filtering only after collection keeps inheritance intact: a dropped parent's database and
    // schema still reach its subgroups that remain.
    std::erase_if(options,
                  [&](const DbtDerivedContextInfo& option) { return !covers_a_directory(option, dbt_project_dir); });
    return options;
}

DbtDerivedContextInfo custom_context_option() {
    return DbtDerivedContextInfo{
        .label = std::string(kCustomContextLabel),
        .paths = {},
        .effective_database = "",
        .root_key = std::string(kCustomContextRootKey),
        .effective_schema = std::nullopt,
    };
}

namespace {

constexpr std::string_view kDefaultSuggestion = "models";

// The project's own model-paths when they say more than dbt's default.
std::string suggested_paths(const std::filesystem::path& dbt_project_dir) {
    // An unreadable file, no model-paths, or exactly ["models"] all fall back to "models".
    // ["models","legacy"] gives "models,legacy", joined without spaces, and prints where it came
    // from.
    const auto content = dbt_utils::parse_dbt_project_file_content(dbt_project_dir);
    if (!content || content->model_paths.empty() ||
        (content->model_paths.size() == 1 && content->model_paths.front() == kDefaultSuggestion)) {
        return std::string(kDefaultSuggestion);
    }
    std::string suggestion = fmt::format("{}", fmt::join(content->model_paths, ","));
    term::print_line("");
    term::print_line(term::out(
        "ℹ️ 从 dbt_project.yml 全局 model-paths 建议模型路径: " + term::out(suggestion, term::cyan),
        term::dim));
    return suggestion;
}

platform::Result<std::optional<std::vector<std::string>>> ask_model_paths(
    const std::filesystem::path& dbt_project_dir) {
    term::print_line("");
    term::print_line(
        term::out("ℹ️ 没有创建 dbt-derived 项目上下文. 继续手动模型路径配置...", term::yellow));

    std::string suggestion = suggested_paths(dbt_project_dir);
    // The suggestion is the answer's default value.
    auto answer = term::text("输入您的 dbt 模型路径（逗号分隔）:", std::move(suggestion),
                             "示例: `models`, `models/mart`, 或 `models`（相对于 dbt 项目根）");
    // A failed prompt is returned as an error, which aborts the whole file creation.
    if (!answer) return platform::fail(std::move(answer.error()));

    // A blank answer comes back as an empty optional and is still a success, so the context is
    // saved without model paths.
    auto paths = split_model_paths_answer(*answer);
    if (paths) {
        for (const std::string& path : *paths) {
            // Absolute paths only draw a warning; they are kept as given.
            if (!std::filesystem::path(path).is_absolute()) continue;
            term::eprint_line(
                term::err("⚠️ Warning: 绝对路径 '" + path + "' 提供给模型. 考虑使用相对于您的项目根的相对路径.",
                          term::yellow));
        }
    }
    return paths;
}

constexpr size_t kOptionsPerPage = 7;

// The dbt groups the user picks, or none when the model directories are to be
// typed instead: nothing picked, the manual option picked, or the question failed.
std::vector<DbtDerivedContextInfo> pick_dbt_contexts(const dbt_utils::DbtProjectFileContent& content,
                                                     const std::filesystem::path& dbt_project_dir,
                                                     const std::string& database,
                                                     const std::optional<std::string>& schema) {
    std::vector<DbtDerivedContextInfo> options = offered_dbt_contexts(content, dbt_project_dir, database, schema);
    // Recorded before the manual option is appended, since after that the list is never empty.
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
    // The labels run parallel to options, so each returned index picks from options directly.
    auto picked = term::multi_select(
        "选择您想要为语义模型创建的 dbt 模型路径:", std::move(labels),
        "使用空格选择, 按回车确认. '自定义手动配置' 绕过 dbt-derived 上下文进行手动路径输入.", kOptionsPerPage);
    if (!picked) {
        term::eprint_line("在 dbt 配置选择期间发生错误: " + picked.error().outermost() + ". 继续手动设置...");
        return {};
    }
    // Choosing the manual option together with dbt groups discards the groups too.
    if (std::any_of(picked->begin(), picked->end(), [&](size_t i) { return options[i].is_custom(); })) {
        term::print_line(term::out("自定义手动配置已选择. 继续手动模型路径配置...", term::yellow));
        return {};
    }
    // An empty pick yields an empty list, which leads to the manual question. The notice is shown
    // only when there were real groups, because otherwise the earlier message already pointed to
    // the manual option.
    if (picked->empty() && has_candidates) {
        term::print_line(term::out("没有选择 dbt 配置. 继续手动模型路径配置...", term::yellow));
    }
    std::vector<DbtDerivedContextInfo> chosen;
    chosen.reserve(picked->size());
    // Options are moved out, which is fine because the list is not used after this.
    for (size_t i : *picked) chosen.push_back(std::move(options[i]));
    return chosen;
}

ProjectContext context_of(const std::string& data_source_name, DbtDerivedContextInfo info) {
    ProjectContext context;
    context.data_source_name = data_source_name;
    context.schema = std::move(info.effective_schema);
    context.database = std::move(info.effective_database);
    // The paths are copied into semantic_model_paths before being moved into model_paths; in the
    // other order, semantic_model_paths would receive a moved-from vector.
    context.semantic_model_paths = info.paths;
    context.model_paths = std::move(info.paths);
    return context;
}

}  // namespace

std::optional<std::vector<std::string>> split_model_paths_answer(std::string_view answer) {
    if (platform::unicode::trim_white_space(answer).empty()) return std::nullopt;
    return split_answer_list(answer);
}

platform::Status create_kivi_config_file(const std::filesystem::path& config_path, const std::string& data_source_name,
                                         const std::string& database, const std::optional<std::string>& schema) {
    // A bare file name such as "kiv.yml" has no parent, so the current directory is the dbt
    // project.
    const std::filesystem::path dbt_project_dir =
        config_path.has_parent_path() ? config_path.parent_path() : std::filesystem::path(".");

    std::vector<ProjectContext> contexts;
    // Groups are offered only when dbt_project.yml parses and has a models block.
    if (const auto content = dbt_utils::parse_dbt_project_file_content(dbt_project_dir); content && content->models) {
        for (DbtDerivedContextInfo& info : pick_dbt_contexts(*content, dbt_project_dir, database, schema)) {
            contexts.push_back(context_of(data_source_name, std::move(info)));
        }
    }
    // Reached when nothing was offered, nothing was picked, the manual option was picked, or the
    // choice failed.
    if (contexts.empty()) {
        auto paths = ask_model_paths(dbt_project_dir);
        if (!paths) return platform::fail(std::move(paths.error()));
        ProjectContext context;
        context.data_source_name = data_source_name;
        context.schema = schema;
        context.database = database;
        // The same copy-then-move order as in context_of.
        context.semantic_model_paths = *paths;
        context.model_paths = std::move(*paths);
        contexts.push_back(std::move(context));
    }

    KiviConfig config;
    config.projects = std::move(contexts);
    // The failed status is returned as is, so the success line appears only after the save
    // succeeded.
    if (auto saved = config.save(config_path); !saved) return saved;
    term::print_line(term::out("✅", term::green) + " " +
                     term::out("Created kiv.yml at " + platform::path_text::display(config_path), term::green));
    return {};
}

}  // namespace kivi_cli::commands::init
