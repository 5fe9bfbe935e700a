/*
 * Runs a yes/no prompt: keys go to a line editor until Enter, when parse_answer turns the text
 * into an answer or leaves an error line for the next frame.
 */
#include "platform/term/confirm_model.hpp"

#include <cctype>

#include "platform/term/prompt_model.hpp"
#include "platform/utf8.hpp"

namespace platform::term {
namespace {

// Surrounding whitespace is trimmed and case ignored, so "  Yes " gives true, a blank line the
// default, and "maybe" none.
std::optional<bool> parse_answer(std::string_view text, bool default_answer) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    if (text.empty()) return default_answer;
    const std::string lower = ascii::lower(text);
    if (lower == "y" || lower == "yes") return true;
    if (lower == "n" || lower == "no") return false;
    return std::nullopt;
}

}  // namespace

Frame ConfirmModel::frame() const {
    std::string first = question_prefix(question_) + hint(default_ ? "(Y/n)" : "(y/N)") + " ";
    // The offset is taken before the text is appended, so it points at the editor's cursor inside
    // the typed text.
    const size_t cursor_offset = first.size() + editor_.cursor();
    first += editor_.text();

    Frame frame;
    frame.lines.push_back(std::move(first));
    if (error_) frame.lines.push_back(error_line(*error_));
    if (help_) frame.lines.push_back(help_line(*help_));
    frame.cursor = Frame::Cursor{0, cursor_offset};
    return frame;
}

Reaction ConfirmModel::handle(const Key& key) {
    switch (key.code) {
        case KeyCode::Escape: return Reaction::Cancel;
        case KeyCode::Interrupt: return Reaction::Interrupt;
        case KeyCode::Enter:
            if (auto answer = parse_answer(editor_.text(), default_)) {
                answer_ = *answer;
                return Reaction::Submit;
            }
            // The prompt stays open, and the error is drawn under the question.
            error_ = "Invalid answer, try typing 'y' for yes or 'n' for no";
            return Reaction::Continue;
        default: editor_.apply(key); return Reaction::Continue;
    }
}

}  // namespace platform::term
