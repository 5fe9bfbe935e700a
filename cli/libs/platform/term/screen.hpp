#pragma once
// Redraws a prompt in place. Each frame replaces the previous one: the cursor
// goes back to the frame's first row, everything below is erased and the new
// lines are written. Produces the bytes to write; the caller writes them.

#include <cstddef>
#include <string>

#include "platform/term/prompt_model.hpp"

namespace platform::term {

class Screen {
public:
    // Bytes that replace the frame drawn last (if any) by `frame`, on a
    // terminal `columns` wide.
    std::string draw(const Frame& frame, size_t columns);
    // Bytes that replace the frame drawn last by `frame` and leave it standing:
    // the cursor ends on the row after it, and the next draw starts afresh.
    std::string finish(const Frame& frame, size_t columns);
    // Forgets where the frame drawn last stands (others wrote below it
    // meanwhile): the next draw starts at the start of the cursor's row.
    void restart() { cursor_row_ = 0; }

private:
    bool drawn_ = false;
    // Rows between the frame's first row and the row the cursor was left on.
    size_t cursor_row_ = 0;
};

}  // namespace platform::term
