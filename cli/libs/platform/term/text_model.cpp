/*
 * Implements the free-text prompt. LineEditor keeps the typed bytes and a byte cursor that moves
 * and deletes on UTF-8 character boundaries. TextModel::frame renders the question, the default
 * hint, the input split at the cursor, then error and help lines, with the cursor given as a byte
 * offset into the first line. handle() passes editing keys to the editor. On Enter it fills in the
 * default, runs the validators and stores the answer.
 */
#include "platform/term/text_model.hpp"

#include "platform/term/prompt_model.hpp"
#include "platform/utf8.hpp"

namespace platform::term {

bool LineEditor::apply(const Key& key) {
    switch (key.code) {
        case KeyCode::Char: insert(key.text); return true;
        case KeyCode::Backspace: backspace(); return true;
        case KeyCode::Delete: delete_forward(); return true;
        case KeyCode::Left: move_left(); return true;
        case KeyCode::Right: move_right(); return true;
        case KeyCode::Home: move_home(); return true;
        case KeyCode::End: move_end(); return true;
        default: return false;
    }
}

void LineEditor::insert(std::string_view text) {
    // The text goes in as given at the cursor's byte offset, and the cursor moves past all of it.
    text_.insert(cursor_, text);
    cursor_ += text.size();
}

void LineEditor::backspace() {
    if (cursor_ == 0) return;
    const size_t start = utf8::previous_char_start(text_, cursor_);
    text_.erase(start, cursor_ - start);
    cursor_ = start;
}

void LineEditor::delete_forward() {
    if (cursor_ >= text_.size()) return;
    // The cursor stays put; the character after it is removed whole.
    text_.erase(cursor_, utf8::char_length(text_, cursor_));
}

void LineEditor::move_left() {
    if (cursor_ > 0) cursor_ = utf8::previous_char_start(text_, cursor_);
}

void LineEditor::move_right() {
    if (cursor_ < text_.size()) cursor_ += utf8::char_length(text_, cursor_);
}

std::string TextModel::shown(const std::string& text) const {
    if (!options_.mask) return text;
    // One mask character for each UTF-8 character, not each byte: "héllo" (6 bytes) with '*' shows
    // as "*****".
    return std::string(utf8::char_count(text), *options_.mask);
}

Frame TextModel::frame() const {
    std::string first = question_prefix(options_.question);
    // The default is not hinted for masked input.
    if (options_.default_answer && !options_.mask) first += hint("[" + *options_.default_answer + "]") + " ";
    const std::string& input = editor_.text();
    first += shown(input.substr(0, editor_.cursor()));
    // The offset counts the bytes of the first line before the cursor, including the prefix, the
    // hint and any escapes. When masked, it counts mask characters rather than input bytes.
    const size_t cursor_offset = first.size();
    first += shown(input.substr(editor_.cursor()));

    Frame frame;
    frame.lines.push_back(std::move(first));
    // The most recent rejection is shown under the input line, and the help comes after it.
    if (error_) frame.lines.push_back(error_line(*error_));
    if (options_.help) frame.lines.push_back(help_line(*options_.help));
    frame.cursor = Frame::Cursor{0, cursor_offset};
    return frame;
}

Reaction TextModel::handle(const Key& key) {
    switch (key.code) {
        case KeyCode::Escape: return Reaction::Cancel;
        case KeyCode::Interrupt: return Reaction::Interrupt;
        case KeyCode::Enter: {
            std::string answer = editor_.text();
            // An empty input is replaced by the default before validation, so the validators judge
            // the default as well.
            if (answer.empty() && options_.default_answer) answer = *options_.default_answer;
            for (const auto& validator : options_.validators) {
                // The first validator to reject stops the submit; its message becomes the error
                // line and the prompt goes on.
                if (auto rejection = validator(answer)) {
                    error_ = std::move(*rejection);
                    return Reaction::Continue;
                }
            }
            answer_ = std::move(answer);
            return Reaction::Submit;
        }
        // Keys the editor does not handle are ignored, and the prompt still continues.
        default: editor_.apply(key); return Reaction::Continue;
    }
}

// A masked answer is summarized as its mask characters, never as the text typed.
std::string TextModel::answer_summary() const { return shown(answer_); }

}  // namespace platform::term
