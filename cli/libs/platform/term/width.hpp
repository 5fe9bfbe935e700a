#pragma once
// How many terminal columns text takes, and how wide the terminal is.

#include <cstddef>
#include <string_view>

namespace platform::term {

// Columns one character takes, by the Unicode data: 2 for East Asian wide
// characters and emoji shown as pictures by default, 0 for non-spacing and
// enclosing marks, invisible format characters (joiners, variation selectors)
// and control characters, else 1.
size_t char_width(char32_t code_point);

// Columns the UTF-8 text takes on one line; escape sequences take none.
size_t display_width(std::string_view text);

// Rows the text takes when written from the start of a row on a terminal of
// `columns` columns (an empty text still takes its row).
size_t row_count(std::string_view text, size_t columns);

// Width of the terminal on `fd`, or 80 when it cannot be told.
size_t terminal_columns(int fd);

}  // namespace platform::term
