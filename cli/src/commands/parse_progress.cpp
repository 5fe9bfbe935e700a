/*
 * Prints the state of a ParseProgress: a status line per file, the final summary, and the
 * exclusion lines. The model-file search triggers the exclusion lines through the ProgressTracker
 * overrides, and each one also increments excluded. The summary reads the counters exactly as they
 * stand when it is called.
 */
#include "commands/parse_progress.hpp"

#include <fmt/format.h>

#include "platform/term/output.hpp"
#include "platform/term/style.hpp"

namespace kivi_cli::commands::parse {

namespace term = platform::term;

namespace {

constexpr std::string_view kRule = "======================================";

}  // namespace

void ParseProgress::log_status() const {
    // Nothing is printed before the first file has been taken up.
    if (current_file.empty()) return;
    term::print_line(fmt::format("[{}/{}] 解析: {}", processed, total, term::out(current_file, term::cyan)));
}

void ParseProgress::log_summary() const {
    term::print_line("");
    term::print_line(term::out("📊 解析命令总结", term::bold_blue));
    term::print_line(kRule);
    // "{:19}" pads an empty argument to 19 spaces of filler before the colon.
    term::print_line(fmt::format("已扫描文件数量{:19}: {}", "", total));
    term::print_line(fmt::format("已处理文件数量{:19}: {}", "", processed));
    term::print_line(fmt::format("文件排除 (由于模式)  : {}", term::out(std::to_string(excluded), term::yellow)));
    term::print_line(
        fmt::format("成功解析的模型        : {}", term::out(std::to_string(successes.size()), term::green)));
    // This counts error entries. These can stand for whole files or for selection places as well
    // as for models.
    term::print_line(fmt::format("有错误的模型        : {}", term::out(std::to_string(errors.size()), term::red)));

    if (!successes.empty()) {
        term::print_line("");
        term::print_line("✅ 成功解析的模型:");
        for (const ParseSuccess& s : successes) {
            term::print_line(
                fmt::format("  - {} (in file: {})", term::out(s.model, term::magenta), term::out(s.file, term::dim)));
        }
    }
    if (!errors.empty()) {
        term::print_line("");
        term::print_line("❌ 有错误的模型:");
        for (const ParseError& e : errors) {
            term::print_line(fmt::format("  - 文件: {} (模型: {}):", term::out(e.file, term::cyan),
                                         term::out(e.model, term::magenta)));
            for (const std::string& message : e.messages) {
                term::print_line(fmt::format("    - {}", term::out(message, term::red)));
            }
        }
    }
    term::print_line(kRule);
    // The verdict depends only on errors, the same test parse uses for its return value.
    if (errors.empty()) {
        term::print_line(term::out("🎉 所有指定的模型文件解析成功!", term::bold_green));
    } else {
        term::print_line(term::out("⚠️ 一些模型文件解析/验证有错误。请检查上面的输出。",
                                   term::bold_yellow));
    }
}

// Each exclusion is counted and printed as soon as the search reports it.
void ParseProgress::log_excluded_file(std::string_view file, std::string_view pattern) {
    ++excluded;
    term::print_line(
        fmt::format("⛔ 排除文件: {} (匹配模式: {})", term::out(file, term::yellow), term::out(pattern, term::dim)));
}

void ParseProgress::log_excluded_tag(std::string_view file, std::string_view tag) {
    ++excluded;
    term::print_line(
        fmt::format("⛔ 排除文件: {} (匹配排除标签: {})", term::out(file, term::yellow), term::out(tag, term::dim)));
}

// dbt property files are counted under excluded as well, so the summary's exclusion count includes
// them.
void ParseProgress::log_dbt_property_file(std::string_view file) {
    ++excluded;
    term::print_line(term::out(fmt::format("⛔ 排除文件: {} (dbt 属性文件，不是语义模型)", file), term::dim));
}

}  // namespace kivi_cli::commands::parse
