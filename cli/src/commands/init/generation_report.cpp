#include "commands/init/generation_report.hpp"

#include "platform/term/output.hpp"
#include "platform/term/style.hpp"

namespace kivi_cli::commands::init {

namespace term = platform::term;

void print_generation_summary(int generated, const std::vector<GenerationProblem>& problems) {
    term::print_line("");
    if (generated < 1) {
        term::print_line(term::out("ℹ️ 没有成功生成语义模型 YAML 文件.", term::yellow));
    } else {
        term::print_line(
            term::out("🎉 成功生成 " + std::to_string(generated) + " 个语义模型 YAML 文件.", term::bold_green));
    }
    if (problems.empty()) return;
    term::print_line(term::out("❌ 遇到 " + std::to_string(problems.size()) + " 个问题模型:", term::bold_red));
    for (const GenerationProblem& problem : problems) {
        term::print_line("   - " + term::out(problem.label, term::cyan) + ": " +
                         term::out(problem.message, term::yellow));
    }
}

}  // namespace kivi_cli::commands::init
