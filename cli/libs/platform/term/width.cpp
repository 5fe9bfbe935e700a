#include "platform/term/width.hpp"

#include <sys/ioctl.h>

#include <utf8proc.h>

#include "platform/term/style.hpp"
#include "platform/utf8.hpp"

namespace platform::term {

size_t char_width(char32_t cp) {
    if (cp < 0x7F) return cp < 0x20 ? 0 : 1;
    const auto c = static_cast<utf8proc_int32_t>(cp);
    // A spacing mark (as in Devanagari) takes a column of its own on a
    // terminal, as the C library's wcwidth says too; utf8proc gives it none.
    if (utf8proc_category(c) == UTF8PROC_CATEGORY_MC) return 1;
    return static_cast<size_t>(utf8proc_charwidth(c));
}

size_t display_width(std::string_view text) {
    size_t width = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\x1b') {
            i += escape_length(text, i);
            continue;
        }
        width += char_width(utf8::decode_at(text, i));
        i += utf8::char_length(text, i);
    }
    return width;
}

size_t row_count(std::string_view text, size_t columns) {
    if (columns == 0) return 1;
    // Walk the text as the terminal lays it out: a wide character that does
    // not fit in the rest of a row starts the next one.
    size_t rows = 1;
    size_t column = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\x1b') {
            i += escape_length(text, i);
            continue;
        }
        const size_t width = char_width(utf8::decode_at(text, i));
        i += utf8::char_length(text, i);
        if (width == 0) continue;
        if (column + width > columns) {
            ++rows;
            column = 0;
        }
        column += width;
    }
    return rows;
}

size_t terminal_columns(int fd) {
    struct winsize size {};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace platform::term
