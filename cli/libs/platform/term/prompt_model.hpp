#pragma once
// What every prompt is made of, apart from the terminal: a model that takes
// keys and says what the screen shows. Models are plain objects, so their
// behaviour can be driven and checked without a terminal.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/term/keys.hpp"

namespace platform::term {

// What a prompt shows: lines (with style escapes; a line may hold "\n" and
// then takes more than one row), and where the terminal cursor goes.
struct Frame {
    struct Cursor {
        size_t line = 0;
        size_t offset = 0;  // byte offset into the line's text
    };
    std::vector<std::string> lines;
    // None leaves the cursor after the end of the last line.
    std::optional<Cursor> cursor;
};

enum class Reaction {
    Continue,   // still asking: draw the frame again
    Submit,     // answered
    Cancel,     // the user pressed Esc
    Interrupt,  // the user pressed Ctrl-C
};

class PromptModel {
public:
    virtual ~PromptModel() = default;
    // The question as shown while it is open.
    virtual Frame frame() const = 0;
    virtual Reaction handle(const Key& key) = 0;
    // The question's text, and the answer as shown once submitted.
    virtual const std::string& question() const = 0;
    virtual std::string answer_summary() const = 0;
    // Choice lists hide the terminal cursor while they are open.
    virtual bool hides_cursor() const { return false; }
};

// An answer check: none accepts the answer; a text rejects it, is shown as the
// reason, and the question stays open.
using Validator = std::function<std::optional<std::string>(const std::string& answer)>;

// The look shared by every prompt: "? question" with the answer after it, the
// help line dimmed under it, a rejection message in red. Drawn on stderr, so
// the styles follow stderr's colour rule.

// "? question" followed by a blank.
std::string question_prefix(std::string_view question);
// The line left standing once the question is answered.
std::string answered_line(std::string_view question, std::string_view answer);
// The line left standing when the question was cancelled or interrupted.
std::string aborted_line(std::string_view question, std::string_view what);
std::string help_line(std::string_view help);
std::string error_line(std::string_view message);
// A default answer or a hint shown after the question.
std::string hint(std::string_view text);
// The option under the cursor of a choice list, and the others.
std::string current_option(std::string_view text);
std::string other_option(std::string_view text);

}  // namespace platform::term
