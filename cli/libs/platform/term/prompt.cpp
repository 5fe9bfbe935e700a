/*
 * Runs a prompt model on the terminal. It checks that stdin and stderr are terminals, puts stdin
 * in raw mode, then loops: it reads a key, hands it to the model, and draws the model's frame on
 * stderr through a Screen. Each new drawing replaces the one before. Every frame goes through
 * escaped() before it reaches the terminal. After a stop or a continue, raw mode is set again and
 * the question is redrawn. The public question functions each build a model, run it, and give the
 * model's answer only when the run succeeded.
 */
#include "platform/term/prompt.hpp"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "platform/term/choice.hpp"
#include "platform/term/confirm_model.hpp"
#include "platform/term/key_reader.hpp"
#include "platform/term/output.hpp"
#include "platform/term/prompt_model.hpp"
#include "platform/term/restore.hpp"
#include "platform/term/screen.hpp"
#include "platform/term/style.hpp"
#include "platform/term/text_model.hpp"
#include "platform/term/tty.hpp"
#include "platform/term/width.hpp"

namespace platform::term {
namespace {

// Pairs a message with a std::errc code, giving the Error that the prompt functions fail with.
Error prompt_error(std::string_view message, std::errc code) {
    return Error(std::string(message), std::make_error_code(code));
}

// Hides the terminal cursor for as long as it lives.
class HiddenCursor {
public:
    // The flag is set before the hide escape goes out, so restore_terminal, run from a signal at
    // any point after, also shows the cursor again.
    explicit HiddenCursor(bool hide) : hidden_(hide) {
        if (!hidden_) return;
        set_cursor_hidden(true);
        hide_again();
    }
    // After a stop showed it.
    void hide_again() {
        if (hidden_) draw_on_terminal("\x1b[?25l");
    }
    HiddenCursor(const HiddenCursor&) = delete;
    HiddenCursor& operator=(const HiddenCursor&) = delete;
    // Runs in the reverse order of the constructor: the cursor is shown first, then the flag is
    // cleared.
    ~HiddenCursor() {
        if (!hidden_) return;
        draw_on_terminal("\x1b[?25h");
        set_cursor_hidden(false);
    }

private:
    bool hidden_;
};

// The width of stderr, since that is where frames are drawn.
size_t columns() { return terminal_columns(STDERR_FILENO); }

// The frame with its text made safe to write (term_control_escape), the
// cursor kept on the same character.
Frame escaped(const Frame& frame) {
    // Style escapes stay only when stderr may use colour; otherwise they are escaped like any
    // other control text.
    const bool keep_styles = color_enabled(Stream::Err);
    Frame out;
    out.lines.reserve(frame.lines.size());
    for (const std::string& line : frame.lines) out.lines.push_back(escape_controls(line, keep_styles));
    // Escaping can lengthen the text before the cursor, so the offset becomes the length of the
    // escaped prefix. An offset past the end is clamped to the line's length. A cursor on a line
    // that does not exist is dropped, which leaves the cursor after the last line.
    if (frame.cursor && frame.cursor->line < frame.lines.size()) {
        const std::string& line = frame.lines[frame.cursor->line];
        const std::string_view before = std::string_view(line).substr(0, std::min(frame.cursor->offset, line.size()));
        out.cursor = Frame::Cursor{frame.cursor->line, escape_controls(before, keep_styles).size()};
    }
    return out;
}

// Draws the frame in place of the one drawn before.
void draw(Screen& screen, const Frame& frame) { draw_on_terminal(screen.draw(escaped(frame), columns())); }

// Leaves the frame standing in place of the one drawn before.
void finish(Screen& screen, std::string line) {
    Frame frame;
    frame.lines.push_back(std::move(line));
    draw_on_terminal(screen.finish(escaped(frame), columns()));
}

constexpr std::string_view kNoOptionsMessage = "No options to choose from";

}  // namespace

// Both terminal checks come before raw mode, so a non-terminal fails before anything on the
// terminal changes. cursor is declared after raw, so it is destroyed first and shows the cursor
// while raw is still alive.
Status run_prompt(PromptModel& model) {
    if (::isatty(STDIN_FILENO) != 1)
        return fail(prompt_error(kInputNotTtyMessage, std::errc::inappropriate_io_control_operation));
    if (::isatty(STDERR_FILENO) != 1)
        return fail(prompt_error(kOutputNotTtyMessage, std::errc::inappropriate_io_control_operation));
    auto raw = RawMode::enable(STDIN_FILENO);
    if (!raw) return fail(raw.error());
    HiddenCursor cursor(model.hides_cursor());

    Screen screen;
    KeyReader reader(STDIN_FILENO, continued_fd());
    draw(screen, model.frame());
    while (true) {
        auto read = reader.next();
        if (!read) {
            finish(screen, aborted_line(model.question(), "<canceled>"));
            return fail(read.error());
        }
        const std::optional<Key> key = std::move(*read);
        if (!key) {
            // The program was stopped or continued: the terminal may be in
            // any mode, and the shell may have written below the question.
            const Continued continued = take_continued();
            // The pipe held no byte: nothing about the terminal changed, so the loop just reads
            // on.
            if (continued == Continued::No) continue;
            // A stop gave the terminal back in its earlier mode, so raw mode has to be set again
            // before reading on.
            if (auto again = (*raw)->set_again(); !again) {
                finish(screen, aborted_line(model.question(), "<canceled>"));
                return fail(again.error());
            }
            cursor.hide_again();
            // Only a real stop restarts the screen, because the shell may have written below the
            // question. A continue without a stop only redraws.
            if (continued == Continued::AfterStop) screen.restart();
            draw(screen, model.frame());
            continue;
        }
        switch (model.handle(*key)) {
            case Reaction::Continue:
                // Input that is there already (a paste) goes in before the
                // next draw: one draw per key would redraw a long answer
                // once for each of its characters.
                if (!reader.input_waiting()) draw(screen, model.frame());
                break;
            // The answered line replaces the frame, and the empty Status means success.
            case Reaction::Submit: finish(screen, answered_line(model.question(), model.answer_summary())); return {};
            case Reaction::Cancel:
                finish(screen, aborted_line(model.question(), "<canceled>"));
                return fail(prompt_error(kCanceledMessage, std::errc::operation_canceled));
            case Reaction::Interrupt:
                finish(screen, aborted_line(model.question(), "<interrupted>"));
                return fail(prompt_error(kInterruptedMessage, std::errc::interrupted));
        }
    }
}

// The answer is read from the model only after run_prompt succeeded; any failure is passed on as
// its error.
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

Result<std::string> password(std::string question, std::optional<std::string> help, std::vector<Validator> validators) {
    // No default answer; the '*' masks every character typed.
    TextModel model({std::move(question), std::nullopt, std::move(help), std::move(validators), '*'});
    if (auto ran = run_prompt(model); !ran) return fail(ran.error());
    return model.answer();
}

Result<size_t> select(std::string question, std::vector<std::string> options, std::optional<std::string> help,
                      size_t page_size) {
    // Checked before run_prompt, so an empty list fails without touching the terminal.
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
