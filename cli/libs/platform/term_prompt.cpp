/*
 * Runs one prompt model on the terminal and wraps it in the calls confirm, text, password, select
 * and multi_select. run_prompt owns the terminal session: it checks that stdin and stderr are
 * terminals and puts stdin in raw mode. It then draws the model's frame, feeds each key to the
 * model and redraws, until the model submits, cancels or is interrupted. In every ending the frame
 * is replaced by one standing line on stderr, and the wrappers read the model's answer only after
 * run_prompt succeeded.
 */
#include "platform/term_prompt.hpp"

#include <unistd.h>

#include <system_error>

#include "platform/term_choice_models.hpp"
#include "platform/term_confirm_model.hpp"
#include "platform/term_output.hpp"
#include "platform/term_prompt_style.hpp"
#include "platform/term_screen.hpp"
#include "platform/term_text_model.hpp"
#include "platform/term_tty.hpp"
#include "platform/term_width.hpp"

namespace platform::term {
namespace {

Error prompt_error(std::string_view message, std::errc code) {
    return Error(std::string(message), std::make_error_code(code));
}

// Hides the terminal cursor for as long as it lives.
class HiddenCursor {
public:
    // Hides the cursor with the escape ESC [ ?25l and shows it again with ESC [ ?25h, both written
    // through eprint.
    explicit HiddenCursor(bool hide) : hidden_(hide) {
        if (hidden_) eprint("\x1b[?25l");
    }
    HiddenCursor(const HiddenCursor&) = delete;
    HiddenCursor& operator=(const HiddenCursor&) = delete;
    ~HiddenCursor() {
        if (hidden_) eprint("\x1b[?25h");
    }

private:
    bool hidden_;
};

// Asked again for each draw, so a terminal resized between keys is drawn at its new width.
size_t columns() { return terminal_columns(STDERR_FILENO); }

Frame single_line(std::string line) {
    Frame frame;
    frame.lines.push_back(std::move(line));
    return frame;
}

constexpr std::string_view kNoOptionsMessage = "No options to choose from";

}  // namespace

Status run_prompt(PromptModel& model) {
    if (::isatty(STDIN_FILENO) != 1) return fail(prompt_error(kInputNotTtyMessage, std::errc::inappropriate_io_control_operation));
    if (::isatty(STDERR_FILENO) != 1) return fail(prompt_error(kOutputNotTtyMessage, std::errc::inappropriate_io_control_operation));
    auto raw = RawMode::enable(STDIN_FILENO);
    if (!raw) return fail(raw.error());
    // Declared after raw, so it is destroyed first: the cursor is shown again while raw mode still
    // holds, and the previous mode comes back only as the function returns.
    HiddenCursor cursor(model.hides_cursor());

    Screen screen;
    KeyReader reader(STDIN_FILENO);
    eprint(screen.draw(model.frame(), columns()));
    while (true) {
        auto key = reader.next();
        if (!key) {
            // A failed read ends the prompt as canceled on screen, but the caller gets the
            // reader's own error.
            eprint(screen.finish(single_line(aborted_line(model.question(), "<canceled>")), columns()));
            return fail(key.error());
        }
        switch (model.handle(*key)) {
            case Reaction::Continue: eprint(screen.draw(model.frame(), columns())); break;
            case Reaction::Submit:
                // finish leaves the answered line standing with a newline after it, so the output
                // that follows starts on a fresh row.
                eprint(screen.finish(single_line(answered_line(model.question(), model.answer_summary())), columns()));
                return {};
            case Reaction::Cancel:
                eprint(screen.finish(single_line(aborted_line(model.question(), "<canceled>")), columns()));
                return fail(prompt_error(kCanceledMessage, std::errc::operation_canceled));
            case Reaction::Interrupt:
                eprint(screen.finish(single_line(aborted_line(model.question(), "<interrupted>")), columns()));
                return fail(prompt_error(kInterruptedMessage, std::errc::interrupted));
        }
    }
}

Result<bool> confirm(std::string question, bool default_answer, std::optional<std::string> help) {
    ConfirmModel model(std::move(question), default_answer, std::move(help));
    if (auto ran = run_prompt(model); !ran) return fail(ran.error());
    return model.answer();
}

Result<std::string> text(std::string question, std::optional<std::string> default_answer,
                         std::optional<std::string> help, std::vector<Validator> validators) {
    TextModel model({std::move(question), std::move(default_answer), std::move(help), std::move(validators), {}});
    if (auto ran = run_prompt(model); !ran) return fail(ran.error());
    return model.answer();
}

Result<std::string> password(std::string question, std::optional<std::string> help,
                             std::vector<Validator> validators) {
    // Differs from text only in having no default answer and in passing '*' as the last field,
    // which text leaves empty.
    TextModel model({std::move(question), std::nullopt, std::move(help), std::move(validators), '*'});
    if (auto ran = run_prompt(model); !ran) return fail(ran.error());
    return model.answer();
}

Result<size_t> select(std::string question, std::vector<std::string> options, std::optional<std::string> help,
                      size_t page_size) {
    // An empty list fails here, before the terminal is checked or touched.
    if (options.empty()) return fail(std::string(kNoOptionsMessage));
    SelectModel model({std::move(question), std::move(options), std::move(help), page_size});
    if (auto ran = run_prompt(model); !ran) return fail(ran.error());
    return model.answer();
}

Result<std::vector<size_t>> multi_select(std::string question, std::vector<std::string> options,
                                         std::optional<std::string> help, size_t page_size) {
    if (options.empty()) return fail(std::string(kNoOptionsMessage));
    MultiSelectModel model({std::move(question), std::move(options), std::move(help), page_size});
    if (auto ran = run_prompt(model); !ran) return fail(ran.error());
    return model.answer();
}

}  // namespace platform::term
