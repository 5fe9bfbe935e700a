#pragma once
// The text a user types into a prompt and the cursor within it. Cursor moves
// and deletions work on whole UTF-8 characters, never inside one.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/term/keys.hpp"

namespace platform::term {

class LineEditor {
public:
    // Applies an editing key (characters, Backspace, Delete, Left, Right,
    // Home, End). Gives false for keys that do not edit.
    bool apply(const Key& key);

    void insert(std::string_view text);
    void backspace();
    void delete_forward();
    void move_left();
    void move_right();
    void move_home() { cursor_ = 0; }
    void move_end() { cursor_ = text_.size(); }

    const std::string& text() const { return text_; }
    // Byte offset of the cursor in text().
    size_t cursor() const { return cursor_; }

private:
    std::string text_;
    size_t cursor_ = 0;
};

}  // namespace platform::term
