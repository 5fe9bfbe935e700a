#pragma once
// The cursor of a choice list and the page of options around it: at most
// `page_size` options are shown, and the page scrolls to keep the cursor in
// view. Up on the first option goes to the last and Down on the last to the
// first; PageUp and PageDown move a page, stopping at the ends.

#include <cstddef>

#include "platform/term_keys.hpp"

namespace platform::term {

class ChoiceCursor {
public:
    ChoiceCursor(size_t count, size_t page_size);

    // Applies a moving key (Up, Down, PageUp, PageDown, Home, End); false for others.
    bool apply(const Key& key);
    // Puts the cursor on `position` (< count), scrolling the page to it.
    void move_to(size_t position);

    size_t position() const { return position_; }
    // The options shown: [first_visible, end_visible).
    size_t first_visible() const { return first_; }
    size_t end_visible() const;

private:
    size_t count_;
    size_t page_size_;
    size_t position_ = 0;
    size_t first_ = 0;
};

}  // namespace platform::term
