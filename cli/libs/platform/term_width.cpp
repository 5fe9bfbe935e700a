/*
 * Measures how many terminal columns and rows UTF-8 text takes. char_width classifies one code
 * point by binary search over two sorted range tables. display_width and row_count step through
 * text with the utf8 helpers and skip escape sequences by escape_length. terminal_columns gives
 * the width that row_count wraps against.
 */
#include "platform/term_width.hpp"

#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/term_escapes.hpp"
#include "platform/utf8.hpp"

namespace platform::term {
namespace {

using Range = std::pair<char32_t, char32_t>;

// Code points in these ranges take no column. Like kWide, this table must stay sorted by start
// without overlaps, because contains searches it by binary search.
constexpr std::array kZeroWidth = {
    Range{0x0300, 0x036F}, Range{0x0483, 0x0489}, Range{0x0591, 0x05BD}, Range{0x0610, 0x061A},
    Range{0x064B, 0x065F}, Range{0x1AB0, 0x1AFF}, Range{0x1DC0, 0x1DFF}, Range{0x200B, 0x200F},
    Range{0x202A, 0x202E}, Range{0x2060, 0x2064}, Range{0x20D0, 0x20FF}, Range{0xFE00, 0xFE0F},
    Range{0xFE20, 0xFE2F}, Range{0xFEFF, 0xFEFF}, Range{0xE0000, 0xE01EF},
};

// East Asian wide and fullwidth characters and the emoji shown two columns wide.
constexpr std::array kWide = {
    Range{0x1100, 0x115F},   Range{0x231A, 0x231B},   Range{0x2329, 0x232A},   Range{0x23E9, 0x23EC},
    Range{0x23F0, 0x23F0},   Range{0x23F3, 0x23F3},   Range{0x25FD, 0x25FE},   Range{0x2614, 0x2615},
    Range{0x2648, 0x2653},   Range{0x267F, 0x267F},   Range{0x2693, 0x2693},   Range{0x26A1, 0x26A1},
    Range{0x26AA, 0x26AB},   Range{0x26BD, 0x26BE},   Range{0x26C4, 0x26C5},   Range{0x26CE, 0x26CE},
    Range{0x26D4, 0x26D4},   Range{0x26EA, 0x26EA},   Range{0x26F2, 0x26F3},   Range{0x26F5, 0x26F5},
    Range{0x26FA, 0x26FA},   Range{0x26FD, 0x26FD},   Range{0x2705, 0x2705},   Range{0x270A, 0x270B},
    Range{0x2728, 0x2728},   Range{0x274C, 0x274C},   Range{0x274E, 0x274E},   Range{0x2753, 0x2755},
    Range{0x2757, 0x2757},   Range{0x2795, 0x2797},   Range{0x27B0, 0x27B0},   Range{0x27BF, 0x27BF},
    Range{0x2B1B, 0x2B1C},   Range{0x2B50, 0x2B50},   Range{0x2B55, 0x2B55},   Range{0x2E80, 0x303E},
    Range{0x3041, 0x33FF},   Range{0x3400, 0x4DBF},   Range{0x4E00, 0x9FFF},   Range{0xA000, 0xA4CF},
    Range{0xA960, 0xA97F},   Range{0xAC00, 0xD7A3},   Range{0xF900, 0xFAFF},   Range{0xFE10, 0xFE19},
    Range{0xFE30, 0xFE6F},   Range{0xFF00, 0xFF60},   Range{0xFFE0, 0xFFE6},   Range{0x1F004, 0x1F004},
    Range{0x1F0CF, 0x1F0CF}, Range{0x1F18E, 0x1F18E}, Range{0x1F191, 0x1F19A}, Range{0x1F200, 0x1F251},
    Range{0x1F300, 0x1F64F}, Range{0x1F680, 0x1F6FF}, Range{0x1F900, 0x1F9FF}, Range{0x1FA70, 0x1FAFF},
    Range{0x20000, 0x2FFFD}, Range{0x30000, 0x3FFFD},
};

// True when cp lies in one of the ranges. upper_bound finds the first range that starts after cp,
// so only the range before it can hold cp. For 0x0301 that is {0x0300, 0x036F}, and 0x0301 <=
// 0x036F gives true.
template <size_t N>
bool contains(const std::array<Range, N>& ranges, char32_t cp) {
    auto it = std::upper_bound(ranges.begin(), ranges.end(), cp,
                               [](char32_t value, const Range& r) { return value < r.first; });
    return it != ranges.begin() && cp <= std::prev(it)->second;
}

}  // namespace

size_t char_width(char32_t cp) {
    // C0 and C1 controls, newline and tab included, take no column.
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return 0;
    // Neither table starts below 0x300, so both searches are skipped here.
    if (cp < 0x300) return 1;
    if (contains(kZeroWidth, cp)) return 0;
    if (contains(kWide, cp)) return 2;
    return 1;
}

size_t display_width(std::string_view text) {
    size_t width = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\x1b') {
            // Escape sequences are skipped whole and add no width.
            i += escape_length(text, i);
            continue;
        }
        // An ill-formed byte reads as U+FFFD, which is in neither table, so it counts one column
        // while char_length steps one byte.
        width += char_width(utf8::decode_at(text, i));
        i += utf8::char_length(text, i);
    }
    return width;
}

size_t row_count(std::string_view text, size_t columns) {
    // Zero columns would wrap without end, so the text counts as one row.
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
        // With columns 5 and "abcd" followed by a wide character, 4 + 2 > 5 moves that character
        // to a second row. Text that fills a row exactly, such as "abcde", stays on one row.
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
    // Falls back to 80 when fd is not a terminal, the ioctl fails, or the reported width is 0.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace platform::term
