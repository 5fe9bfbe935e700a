/*
 * Keeps a cursor position over count entries and the first entry of a page of page_size entries,
 * moving the page just enough to keep the cursor on it; Up and Down wrap, the other moving keys
 * stop at the ends.
 */
#include "platform/term/choice_cursor.hpp"

#include <algorithm>

namespace platform::term {

ChoiceCursor::ChoiceCursor(size_t count, size_t page_size) : count_(count), page_size_(std::max<size_t>(page_size, 1)) {}

size_t ChoiceCursor::end_visible() const { return std::min(first_ + page_size_, count_); }

void ChoiceCursor::move_to(size_t position) {
    position_ = position;
    if (position_ < first_) first_ = position_;
    if (position_ >= first_ + page_size_) first_ = position_ + 1 - page_size_;
}

bool ChoiceCursor::apply(const Key& key) {
    // With no entries nothing moves, and every key is left to the caller.
    if (count_ == 0) return false;
    const size_t last = count_ - 1;
    switch (key.code) {
        case KeyCode::Up: move_to(position_ == 0 ? last : position_ - 1); return true;
        case KeyCode::Down: move_to(position_ == last ? 0 : position_ + 1); return true;
        case KeyCode::PageUp: move_to(position_ > page_size_ ? position_ - page_size_ : 0); return true;
        case KeyCode::PageDown: move_to(std::min(position_ + page_size_, last)); return true;
        case KeyCode::Home: move_to(0); return true;
        case KeyCode::End: move_to(last); return true;
        default: return false;
    }
}

}  // namespace platform::term
