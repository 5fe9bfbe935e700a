/*
 * Builds the exact text of each command's end-of-run summary from the counts and model lists a
 * test supplies. Each builder concatenates fixed wording with the numbers and ends with a verdict
 * line chosen by whether anything failed. Tests compare these strings byte for byte with the
 * program's stdout, so spacing, emoji and line breaks here are part of what is checked.
 * dry_run_summary reuses dry_run_listing and only appends the verdict.
 */
#include "support/command_summaries.hpp"

#include <cstddef>

namespace kivi_test {
namespace {

// The double rule opens and closes the parse and deploy blocks. The single rule frames the deploy
// failure list.
constexpr const char* kDoubleRule = "======================================\n";
constexpr const char* kRule = "--------------------------------------\n";

std::string count(std::size_t n) { return std::to_string(n); }

}  // namespace

// summary.files fills both the scanned and the processed lines, so the two numbers always match.
// The header block is always printed, even with all counts at zero.
std::string parse_summary(const ParseSummary& summary) {
    // clang-format off
    std::string text = std::string("\n📊 解析命令总结\n") + kDoubleRule +
                       "已扫描文件数量                   : " + count(summary.files) + "\n"
                       "已处理文件数量                   : " + count(summary.files) + "\n"
                       "文件排除 (由于模式)  : " + count(summary.excluded) + "\n"
                       "成功解析的模型        : " + count(summary.parsed.size()) + "\n"
                       "有错误的模型        : " + count(summary.failed.size()) + "\n";
    // clang-format on
    if (!summary.parsed.empty()) {
        // The parsed and failed sections appear only when their lists are non-empty, each preceded
        // by a blank line.
        text += "\n✅ 成功解析的模型:\n";
        for (const ParsedModel& parsed : summary.parsed) {
            text += "  - " + parsed.model + " (in file: " + parsed.file + ")\n";
        }
    }
    if (!summary.failed.empty()) {
        text += "\n❌ 有错误的模型:\n";
        for (const FailedModel& failed : summary.failed) {
            // Each failed model gets one line, then one indented line per message. Two messages
            // give three lines for that model.
            text += "  - 文件: " + failed.file + " (模型: " + failed.model + "):\n";
            for (const std::string& message : failed.messages) text += "    - " + message + "\n";
        }
    }
    // The closing verdict depends only on whether any model failed, not on how many parsed.
    return text + kDoubleRule +
           (summary.failed.empty() ? "🎉 所有指定的模型文件解析成功!\n"
                                   : "⚠️ 一些模型文件解析/验证有错误。请检查上面的输出。\n");
}

// new_models appears twice: once in the headline, and again on the "new models" line, which is
// printed only when it is non-zero.
std::string deploy_summary(const DeploySummary& summary) {
    std::string text =
        std::string("\n📊 部署说明\n") + kDoubleRule + "成功部署 (新或更新): " + count(summary.new_models) + " 模型\n";
    if (summary.new_models != 0) text += "   ✨ 部署新模型: " + count(summary.new_models) + "\n";
    // The excluded line is left out entirely at zero rather than shown as 0.
    if (summary.excluded != 0) text += "⛔ 排除: " + count(summary.excluded) + " 模型 (由于模式或标签)\n";
    if (!summary.failed.empty()) {
        // The failure list is framed by single rules above and below. Each message is prefixed
        // with "Error: ".
        text += "\n❌ 部署失败: " + count(summary.failed.size()) + " 模型\n" + kRule;
        for (const FailedModel& failed : summary.failed) {
            text += "   - 文件: " + failed.file + " (模型: " + failed.model + ")\n";
            for (const std::string& message : failed.messages) text += "     Error: " + message + "\n";
        }
        text += kRule;
    }
    return text + kDoubleRule +
           (summary.failed.empty() ? "🎉 所有指定的模型都成功处理!\n"
                                   : "⚠️ 一些模型部署失败。请检查上面的错误。\n");
}

// The header announces the number of models, and each model is preceded by the indented rule. The
// listing always ends with one more rule, so an empty list gives the header plus a single rule.
std::string dry_run_listing(const std::vector<PlannedModel>& models) {
    const std::string rule = "  -------------------------------------\n";
    std::string text = "\n🔍 干运行模式已激活。不会进行任何更改。\n📦 将尝试部署 " + count(models.size()) + " 个模型:\n";
    for (const PlannedModel& model : models) {
        // clang-format off
        text += rule +
                "  模型名称:      " + model.name + "\n"
                "  数据源:   " + model.data_source + "\n"
                "  模式:          " + model.schema + "\n"
                "  描述:     " + model.description + "\n"
                "  列:         " + count(model.columns) + "\n";
        // clang-format on
        if (model.relationships) text += "  关系:   " + count(*model.relationships) + "\n";
    }
    return text + rule;
}

std::string dry_run_summary(const std::vector<PlannedModel>& models) {
    return dry_run_listing(models) + "✅ 干运行验证完成。\n";
}

// The added-columns and updated-columns lines are fixed at 0; only processed, created, updated and
// removed vary. `done` alone picks the closing line, independent of the counts.
std::string generate_summary(unsigned processed, unsigned created, unsigned updated, unsigned removed, bool done) {
    // clang-format off
    return "\n📊 语义模型生成/更新总结:\n"
           "  --------------------------------------------------\n"
           "  SQL 模型处理与目录条目: " + count(processed) + "\n"
           "  新语义模型生成        : " + count(created) + "\n"
           "  现有语义模型更新     : " + count(updated) + "\n"
           "  添加到现有模型的列   : 0\n"
           "  更新现有模型的列     : 0\n"
           "  从现有模型中删除的列: " + count(removed) + "\n"
           "  --------------------------------------------------\n" +
           (done ? "🎉 语义模型生成/更新完成。\n" : "ℹ️ 没有生成或更新任何模型。\n");
    // clang-format on
}

// The key is shown exactly as passed, so the caller supplies it already masked.
std::string auth_summary(const std::string& host, const std::string& masked_key) {
    return "\n\n✅ 您已成功连接到 KivAI!\n\n连接详情:\n  host: " + host + "\n  api_key: " + masked_key + "\n";
}

}  // namespace kivi_test
