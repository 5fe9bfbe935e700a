// Test program for the terminal prompts and the spinner: runs the one chosen
// by its arguments and prints the outcome on stdout, so tests can drive it on
// a pseudo-terminal.
//
//   prompt_probe confirm|text|password|select|multi [--question Q] [--default D]
//                [--help H] [--validate nonempty|digits] [--page N] [option...]
//   prompt_probe spinner-clear|spinner-finish|spinner-drop
//
// Prints "answer: ..." and exits 0, or "error: <message>" and exits 1.

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/term/output.hpp"
#include "platform/term/prompt.hpp"
#include "platform/term/spinner.hpp"

namespace term = platform::term;

namespace {

// When its flag is absent, page_size is 7. options collects every argument that is not consumed as
// a flag's value.
struct Arguments {
    std::string kind;
    std::string question = "Question?";
    std::optional<std::string> default_answer;
    std::optional<std::string> help;
    std::vector<term::Validator> validators;
    size_t page_size = 7;
    std::vector<std::string> options;
};

// "digits" rejects an empty answer or any non-digit, so "12a" gives "digits only". Any other name,
// a misspelling included, gives the non-empty check. That check counts an answer of only spaces,
// such as "   ", as empty, while a tab counts as content.
term::Validator validator_named(const std::string& name) {
    if (name == "digits") {
        return [](const std::string& answer) -> std::optional<std::string> {
            if (answer.empty() || answer.find_first_not_of("0123456789") != std::string::npos) {
                return "digits only";
            }
            return std::nullopt;
        };
    }
    return [](const std::string& answer) -> std::optional<std::string> {
        if (answer.find_first_not_of(" ") == std::string::npos) return "must not be empty";
        return std::nullopt;
    };
}

Arguments parse(int argc, char** argv) {
    Arguments args;
    args.kind = argc > 1 ? argv[1] : "";
    // A flag is recognized only when a value follows it, so a trailing "--page" ends up in
    // options. Validators keep the order they were given in.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--question" && has_value)
            args.question = argv[++i];
        else if (arg == "--default" && has_value)
            args.default_answer = argv[++i];
        else if (arg == "--help" && has_value)
            args.help = argv[++i];
        else if (arg == "--validate" && has_value)
            args.validators.push_back(validator_named(argv[++i]));
        else if (arg == "--page" && has_value)
            args.page_size = std::stoul(argv[++i]);
        else
            args.options.push_back(arg);
    }
    return args;
}

// show turns the prompt's value into text. The output is "answer: <text>" with exit 0, or "error:
// <outermost message>" with exit 1.
template <class T>
int report(const platform::Result<T>& result, auto&& show) {
    if (!result) {
        term::print_line("error: " + result.error().outermost());
        return 1;
    }
    term::print_line("answer: " + show(*result));
    return 0;
}

int run_spinner(const std::string& kind) {
    using namespace std::chrono_literals;
    term::print_line("before");
    {
        term::Spinner spinner;
        // The last tick character is a space.
        spinner.set_tick_chars("⠁⠂⠄⡀⢀⠠⠐⠈ ");
        spinner.set_message("working...");
        spinner.enable_steady_tick(20ms);
        std::this_thread::sleep_for(150ms);
        // The line printed halfway lets a test check how output written during a steady tick
        // appears.
        term::print_line("while spinning");
        std::this_thread::sleep_for(150ms);
        if (kind == "spinner-clear") spinner.finish_and_clear();
        // spinner-drop, like any other spinner- kind, calls neither finish. The spinner is then
        // only destroyed at the end of the block, and "after" shows what that leaves on the
        // terminal.
        if (kind == "spinner-finish") spinner.finish_with_message("finished well");
    }
    term::print_line("after");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Arguments args = parse(argc, argv);
    if (args.kind == "confirm") {
        // The default is yes only for exactly "--default y". It is no when --default is absent or
        // has any other value.
        const bool default_yes = args.default_answer.value_or("n") == "y";
        return report(term::confirm(args.question, default_yes, args.help),
                      [](bool yes) { return std::string(yes ? "yes" : "no"); });
    }
    // The brackets make an empty answer or outer spaces visible: an empty answer prints "answer:
    // []".
    const auto same = [](const std::string& answer) { return "[" + answer + "]"; };
    if (args.kind == "text") {
        return report(term::text(args.question, args.default_answer, args.help, args.validators), same);
    }
    if (args.kind == "password") {
        return report(term::password(args.question, args.help, args.validators), same);
    }
    if (args.kind == "select") {
        return report(term::select(args.question, args.options, args.help, args.page_size),
                      [](size_t index) { return std::to_string(index); });
    }
    if (args.kind == "multi") {
        return report(term::multi_select(args.question, args.options, args.help, args.page_size),
                      [](const std::vector<size_t>& chosen) {
                          std::string joined;
                          // Indices are joined with commas, so {0, 2} gives "0,2". An empty choice
                          // prints "answer: " with nothing after it.
                          for (size_t index : chosen) joined += (joined.empty() ? "" : ",") + std::to_string(index);
                          return joined;
                      });
    }
    if (args.kind.starts_with("spinner-")) return run_spinner(args.kind);
    // An unknown or missing kind prints usage on stderr and exits 2.
    term::eprint_line(
        "usage: prompt_probe confirm|text|password|select|multi|spinner-clear|spinner-finish|spinner-drop");
    return 2;
}
