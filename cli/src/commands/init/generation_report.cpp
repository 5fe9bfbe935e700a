/*
 * Prints init's closing summary from totals the caller gathered: the generated count, each kept
 * file with a hint on updating it, then each problem with its label and message in the order
 * given.
 */
#include "commands/init/generation_report.hpp"

#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"

namespace kivi_cli::commands::init {

namespace term = platform::term;

void print_generation_summary(int generated, const std::vector<std::filesystem::path>& kept,
                              const std::vector<GenerationProblem>& problems) {
    term::print_line("");
    // Any count below one, negative included, takes the nothing-generated branch; a count of 3
    // prints the success line with 3.
    if (generated < 1) {
        term::print_line(term::out("ℹ️ 没有成功生成语义模型 YAML 文件.", term::yellow));
    } else {
        term::print_line(
            term::out("🎉 成功生成 " + std::to_string(generated) + " 个语义模型 YAML 文件.", term::bold_green));
    }
    if (!kept.empty()) {
        term::print_line(
            term::out("ℹ️ 保留 " + std::to_string(kept.size()) + " 个已存在的文件, 未覆盖:", term::yellow));
        for (const std::filesystem::path& file : kept) {
            term::print_line("   - " + term::out(platform::path_text::display(file), term::cyan));
        }
        term::print_line(term::out("ℹ️ 运行 'kivi generate' 可更新已存在的语义模型.", term::dim));
    }
    // With no problems the summary ends after the kept files, and the problem heading is never
    // printed.
    if (problems.empty()) return;
    term::print_line(term::out("❌ 遇到 " + std::to_string(problems.size()) + " 个问题模型:", term::bold_red));
    for (const GenerationProblem& problem : problems) {
        term::print_line("   - " + term::out(problem.label, term::cyan) + ": " +
                         term::out(problem.message, term::yellow));
    }
}

}  // namespace kivi_cli::commands::init
