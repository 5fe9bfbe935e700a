/*
 * Carries out the edits on a prompt's text and keeps cursor_ as a byte offset into it. apply maps
 * each editing key to one member operation. Backspace, Delete, Left and Right step by whole UTF-8
 * characters, measured with the utf8 helpers.
 */
#include "platform/term/line_editor.hpp"

#include "platform/utf8.hpp"

namespace platform::term {

// Returns false for Enter, Escape, Tab, the vertical arrows and the like, so the calling prompt
// decides what they do.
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

// The cursor skips past the inserted bytes: inserting a two-byte character at cursor 3 leaves the
// cursor at 5.
void LineEditor::insert(std::string_view text) {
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
    // Bytes after the cursor shift left onto it, so the cursor itself stays put.
    if (cursor_ >= text_.size()) return;
    text_.erase(cursor_, utf8::char_length(text_, cursor_));
}

void LineEditor::move_left() {
    if (cursor_ > 0) cursor_ = utf8::previous_char_start(text_, cursor_);
}

void LineEditor::move_right() {
    if (cursor_ < text_.size()) cursor_ += utf8::char_length(text_, cursor_);
}

}  // namespace platform::term
