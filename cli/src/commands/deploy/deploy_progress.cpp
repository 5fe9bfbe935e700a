/*
 * Prints deploy's progress, errors and closing summary, and matches the service's verdicts to the
 * models that were sent. DeployProgress keeps a running position and counts exclusions as they are
 * logged; log_summary reads those counts and the accumulated DeployResult. handle_deploy_response
 * counts how often each model name was sent, lets each name take at most that many verdicts, and
 * masks the verdict texts before printing them. Accepted models go into new_models and rejected
 * ones into failures. Sent models left without a verdict are failed afterwards, and verdicts that
 * match nothing are only reported in a warning.
 */
#include "commands/deploy/deploy_progress.hpp"

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "platform/term/output.hpp"
#include "platform/term/style.hpp"

namespace kivi_cli::commands::deploy::deploy {

namespace term = platform::term;
namespace types = utils::kivi::types;

namespace {

constexpr std::string_view kDoubleRule = "======================================";
constexpr std::string_view kRule = "--------------------------------------";

// Text without its colour escapes ("ESC [ ... m").
std::string without_styles(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Example: "\x1b[36mname\x1b[0m" becomes "name". An ESC [ with no later 'm' is copied
        // through unchanged.
        if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
            const std::size_t end = text.find('m', i + 2);
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        plain += text[i];
    }
    return plain;
}

// A model label holds parts coloured for stdout; on a stderr without colour they are shown plain.
std::string label_for_stderr(std::string_view label) {
    // The colour check is made on stderr, because the label was styled for stdout and is printed
    // on stderr.
    if (term::color_enabled(term::Stream::Err)) return std::string(label);
    return without_styles(label);
}

// The failure message of a model the service gave no verdict on.
constexpr std::string_view kNoVerdict = "服务没有返回此模型的验证结果";

// A model name that was sent: the file of its first mapping, which files all
// its verdicts, how many requests carried it and how many of its verdicts
// have been taken. A name takes at most as many verdicts as were sent of it.
struct SentName {
    // Points at the model_file of the first mapping with this name, so the mappings vector must
    // outlive the table and stay unchanged.
    const std::string* file = nullptr;
    std::size_t sent = 0;
    std::size_t answered = 0;
};

using SentNames = std::unordered_map<std::string_view, SentName>;

SentNames sent_names(const std::vector<ModelMapping>& mappings) {
    SentNames names;
    names.reserve(mappings.size());
    for (const ModelMapping& mapping : mappings) {
        // try_emplace keeps the first mapping's file, and every occurrence increments sent; for
        // the mappings a, b, a the name a gets sent 2 and the file of the first a.
        ++names.try_emplace(mapping.model_name, SentName{&mapping.model_file}).first->second.sent;
    }
    return names;
}

// Fails every sent model left without a verdict, in request order. Of the
// requests that carry one name, the first ones count as those answered.
void fail_unanswered(const std::vector<ModelMapping>& mappings, SentNames& names, DeployResult& result) {
    for (const ModelMapping& mapping : mappings) {
        // at cannot throw here, because sent_names inserted every mapping's name.
        SentName& name = names.at(mapping.model_name);
        // Each verdict taken is used up by one earlier request: for a name sent twice with one
        // verdict, the first request is skipped and the second fails.
        if (name.answered > 0) {
            --name.answered;
            continue;
        }
        result.failures.push_back(DeployFailure{mapping.model_file, mapping.model_name, {std::string(kNoVerdict)}});
    }
}

// A verdict's texts as they may be shown: each through the mask.
types::ValidationResult shown(const types::ValidationResult& verdict, const platform::SecretMask& mask) {
    // An absent text stays absent; only present texts are run through the mask.
    const auto masked = [&mask](const std::optional<std::string>& text) -> std::optional<std::string> {
        if (!text) return std::nullopt;
        return mask.apply(*text);
    };
    // success and each error_type are copied unchanged; every text field is masked.
    types::ValidationResult out{verdict.success,
                                mask.apply(verdict.model_name),
                                mask.apply(verdict.data_source_name),
                                mask.apply(verdict.schema),
                                {}};
    out.errors.reserve(verdict.errors.size());
    for (const types::ValidationError& error : verdict.errors) {
        out.errors.push_back(
            {error.error_type, masked(error.column_name), mask.apply(error.message), masked(error.suggestion)});
    }
    return out;
}

// Prints the error list, then a suggestions block only when at least one error carries a
// suggestion, so that no empty heading is printed.
void print_rejection(const types::ValidationResult& verdict) {
    term::eprint_line(fmt::format("❌ 验证失败: {}", term::err(verdict.model_name, term::magenta)));
    if (verdict.errors.empty()) return;
    term::eprint_line("   Errors:");
    bool any_suggestion = false;
    for (const types::ValidationError& error : verdict.errors) {
        term::eprint_line(fmt::format("     - {}: {}", types::name_of(error.error_type), error.message));
        if (error.column_name) {
            term::eprint_line(fmt::format("       Column: {}", term::err(*error.column_name, term::yellow)));
        }
        any_suggestion = any_suggestion || error.suggestion.has_value();
    }
    if (!any_suggestion) return;
    term::eprint_line("");
    term::eprint_line("💡 Suggestions:");
    for (const types::ValidationError& error : verdict.errors) {
        if (error.suggestion) term::eprint_line(fmt::format("   - {}", *error.suggestion));
    }
}

}  // namespace

void DeployProgress::log_progress() const {
    term::print_line("");
    term::print_line(fmt::format("[{}/{}] 处理: {}", current, total, term::out(current_file, term::cyan)));
    // The status line is left out when the status is empty.
    if (!status.empty()) term::print_line(fmt::format("状态: {}", term::out(status, term::dim)));
}

void DeployProgress::log_error(std::string_view message) const {
    // current_file may hold stdout colour codes, which are removed when stderr shows no colour.
    term::eprint_line(fmt::format("❌ 处理 {} 时出错: {}", term::err(label_for_stderr(current_file), term::cyan),
                                  term::err(message, term::red)));
}

void DeployProgress::log_summary(const DeployResult& result) const {
    term::print_line("");
    term::print_line(term::out("📊 部署说明", term::bold_green));
    term::print_line(kDoubleRule);
    term::print_line(
        fmt::format("成功部署 (新或更新): {} 模型",
                    term::out(std::to_string(result.new_models.size() + result.updated_models.size()), term::green)));
    if (!result.new_models.empty()) {
        term::print_line(term::out(fmt::format("   ✨ 部署新模型: {}", result.new_models.size()), term::green));
    }
    if (!result.updated_models.empty()) {
        term::print_line(term::out(fmt::format("   🔄 模型更新: {}", result.updated_models.size()), term::cyan));
    }
    if (!result.unchanged_models.empty()) {
        term::print_line(term::out(fmt::format("   ➖ 未调整的模型: {}", result.unchanged_models.size()), term::dim));
    }
    // excluded is raised only by the three log_excluded methods below.
    if (excluded != 0) {
        term::print_line(
            fmt::format("⛔ 排除: {} 模型 (由于模式或标签)", term::out(std::to_string(excluded), term::yellow)));
    }
    if (!result.failures.empty()) {
        term::print_line("");
        term::print_line(
            fmt::format("❌ 部署失败: {} 模型", term::out(std::to_string(result.failures.size()), term::red)));
        term::print_line(kRule);
        for (const DeployFailure& failure : result.failures) {
            term::print_line(fmt::format("   - 文件: {} (模型: {})", term::out(failure.file, term::cyan),
                                         term::out(failure.model, term::magenta)));
            for (const std::string& message : failure.messages) {
                term::print_line(fmt::format("     Error: {}", term::out(message, term::red)));
            }
        }
        term::print_line(kRule);
    }
    term::print_line(kDoubleRule);
    if (result.failures.empty()) {
        term::print_line(term::out("🎉 所有指定的模型都成功处理!", term::bold_green));
    } else {
        term::print_line(term::out("⚠️ 一些模型部署失败。请检查上面的错误。", term::bold_yellow));
    }
}

void DeployProgress::log_excluded_file(std::string_view file, std::string_view pattern) {
    // Each exclusion is counted, and the summary shows the total only when it is non-zero.
    ++excluded;
    term::print_line(fmt::format("⛔ 排除文件: {} (匹配模式: {})", file, pattern));
}

void DeployProgress::log_excluded_tag(std::string_view file, std::string_view tag) {
    ++excluded;
    term::print_line(fmt::format("⛔ 排除文件: {} (匹配排除标签: {})", file, tag));
}

void DeployProgress::log_dbt_property_file(std::string_view file) {
    ++excluded;
    // A file taken as a dbt property file counts toward the same exclusion total as pattern and
    // tag exclusions.
    term::print_line(term::out(fmt::format("⛔ 排除文件: {} (dbt 属性文件，不是语义模型)", file), term::dim));
}

void handle_deploy_response(const std::vector<types::ValidationResult>& results, DeployResult& result,
                            const std::vector<ModelMapping>& mappings, const platform::SecretMask& mask) {
    term::print_line("");
    term::print_line(term::out("🔬 验证 KivAI Cloud 的部署结果...", term::dim));
    // Matches by model name, because the service's verdicts carry names and not request positions.
    SentNames names = sent_names(mappings);
    std::size_t uncounted = 0;  // verdicts on a model not sent, or on one already answered
    for (const types::ValidationResult& verdict : results) {
        const auto found = names.find(verdict.model_name);
        // A verdict counts only when its name was sent and still has answers left, so a third
        // verdict for a name sent twice is uncounted.
        const bool counted = found != names.end() && found->second.answered < found->second.sent;
        // Every verdict is printed, counted or not, with its texts masked first.
        types::ValidationResult seen = shown(verdict, mask);
        term::print_line("");
        term::print_line(fmt::format("🔍 验证模型: {}", term::out(seen.model_name, term::magenta)));
        term::print_line(fmt::format("   数据源: {}", term::out(seen.data_source_name, term::cyan)));
        term::print_line(fmt::format("   模式: {}", term::out(seen.schema, term::cyan)));
        if (!verdict.success) print_rejection(seen);
        if (!counted) {
            ++uncounted;
            continue;
        }
        ++found->second.answered;
        const std::string& file = *found->second.file;
        if (verdict.success) {
            // Accepted models are recorded with the unmasked names from the verdict; only the
            // printed copy is masked.
            result.new_models.push_back(DeployedModel{file, verdict.model_name, verdict.data_source_name});
            continue;
        }
        std::vector<std::string> messages;
        messages.reserve(seen.errors.size());
        // A rejection records the masked error messages and the masked model name, because it
        // reuses the printed copy.
        for (types::ValidationError& error : seen.errors) messages.push_back(std::move(error.message));
        result.failures.push_back(DeployFailure{file, std::move(seen.model_name), std::move(messages)});
    }
    // This runs after all verdicts are taken, so only the requests that still have no verdict are
    // failed.
    fail_unanswered(mappings, names, result);
    // Uncounted verdicts do not change the result; they only produce this warning on stderr.
    if (uncounted != 0) {
        term::eprint_line(term::err(
            fmt::format(
                "⚠️  服务返回了 {} 个无法对应到已发送模型的验证结果 (未发送或重复)，未计入部署结果。",
                uncounted),
            term::yellow));
    }
}

}  // namespace kivi_cli::commands::deploy::deploy
