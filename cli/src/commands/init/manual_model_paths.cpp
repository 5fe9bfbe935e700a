/*
 * Asks the user for dbt model directories by hand, pre-filling the prompt with the model-paths of
 * dbt_project.yml when they differ from the plain default. ask_model_paths builds the suggestion,
 * asks, splits the answer with split_model_paths_answer, and warns about absolute entries without
 * dropping them.
 */
#include "commands/init/manual_model_paths.hpp"

#include <utility>

#include <fmt/ranges.h>

#include "commands/init/prompts.hpp"
#include "dbt_utils/dbt_project_file.hpp"
#include "platform/term/output.hpp"
#include "platform/term/prompt.hpp"
#include "platform/term/style.hpp"
#include "platform/utf8.hpp"

namespace kivi_cli::commands::init {

namespace term = platform::term;

namespace {

constexpr std::string_view kDefaultSuggestion = "models";

// The project's own model-paths when they say more than dbt's default.
std::string suggested_paths(const std::filesystem::path& dbt_project_dir) {
    const auto content = dbt_utils::parse_dbt_project_file_content(dbt_project_dir);
    // A missing or unparsable project file, an empty list, or exactly ["models"] all give "models"
    // with no notice; ["models","seeds"] gives "models,seeds" and prints it.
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

}  // namespace

std::optional<std::vector<std::string>> split_model_paths_answer(std::string_view answer) {
    // Blank input gives none before any splitting, so whitespace alone is never turned into a
    // list.
    if (platform::unicode::trim_white_space(answer).empty()) return std::nullopt;
    return split_answer_list(answer);
}

platform::Result<std::optional<std::vector<std::string>>> ask_model_paths(
    const std::filesystem::path& dbt_project_dir) {
    term::print_line("");
    term::print_line(
        term::out("ℹ️ 没有创建 dbt-derived 项目上下文. 继续手动模型路径配置...", term::yellow));

    std::string suggestion = suggested_paths(dbt_project_dir);
    auto answer = term::text("输入您的 dbt 模型路径（逗号分隔）:", std::move(suggestion),
                             "示例: `models`, `models/mart`, 或 `models`（相对于 dbt 项目根）");
    // A failed prompt ends the step with its error; a blank answer does not, it returns none.
    if (!answer) return platform::fail(std::move(answer.error()));

    auto paths = split_model_paths_answer(*answer);
    if (paths) {
        for (const std::string& path : *paths) {
            // Absolute paths stay in the result; only a warning goes to stderr for each.
            if (!std::filesystem::path(path).is_absolute()) continue;
            term::eprint_line(
                term::err("⚠️ Warning: 绝对路径 '" + path + "' 提供给模型. 考虑使用相对于您的项目根的相对路径.",
                          term::yellow));
        }
    }
    return paths;
}

}  // namespace kivi_cli::commands::init
