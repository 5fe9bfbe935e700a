/*
 * Emulates enough of a terminal to turn captured output into the text a user would see. feed walks
 * the bytes, moves a cursor over a grid of cells and passes escape sequences to apply_escape. Each
 * row holds columns_ cells, and each cell holds one character's UTF-8 bytes; a wide character
 * leaves the cell after it empty, so joined rows keep their text. A sequence or character cut off
 * at the end of a chunk waits in carry_ for the next feed, and lines and text read the grid back
 * without trailing spaces or trailing empty rows.
 */
#include "support/virtual_screen.hpp"

#include <algorithm>
#include <string>

#include "platform/term/width.hpp"
#include "platform/utf8.hpp"

namespace test_support {
namespace {

// Returns the index-th ';'-separated number in a CSI parameter string, or fallback when that field
// is missing, empty or not all digits; for "5;12", index 1 gives 12 and index 2 gives the
// fallback.
size_t parameter(std::string_view params, size_t index, size_t fallback) {
    size_t current = 0;
    size_t start = 0;
    while (current < index) {
        const size_t semicolon = params.find(';', start);
        if (semicolon == std::string_view::npos) return fallback;
        start = semicolon + 1;
        ++current;
    }
    const std::string_view field = params.substr(start, params.find(';', start) - start);
    if (field.empty()) return fallback;
    size_t value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return fallback;
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    return value;
}

// The length is judged from the lead byte alone, only to tell whether a whole character has
// arrived; continuation bytes and ASCII count as 1.
size_t expected_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

void VirtualScreen::ensure_row() {
    while (rows_.size() <= row_) rows_.emplace_back(columns_, " ");
}

void VirtualScreen::put(std::string cell, size_t width) {
    // The line wraps before writing when the character would pass the right edge: in 80 columns, a
    // wide character at column 79 goes to column 0 of the next row.
    if (column_ + width > columns_) {
        ++row_;
        column_ = 0;
    }
    ensure_row();
    rows_[row_][column_] = std::move(cell);
    // The cell after a wide character becomes empty, so joined rows do not gain a space.
    if (width == 2 && column_ + 1 < columns_) rows_[row_][column_ + 1] = "";
    column_ += width;
}

size_t VirtualScreen::apply_escape(std::string_view bytes, size_t i) {
    // A return of 0 means the sequence is not complete in these bytes; feed then keeps the rest
    // for its next call.
    if (i + 1 >= bytes.size()) return 0;
    const char kind = bytes[i + 1];
    // Operating-system commands such as window titles run up to a BEL byte and leave the grid
    // unchanged.
    if (kind == ']') {
        size_t k = i + 2;
        while (k < bytes.size() && bytes[k] != '\a') ++k;
        return k < bytes.size() ? k + 1 - i : 0;
    }
    if (kind == '7') {
        saved_row_ = row_;
        saved_column_ = column_;
        return 2;
    }
    if (kind == '8') {
        row_ = saved_row_;
        column_ = saved_column_;
        return 2;
    }
    // Any other two-byte escape is skipped whole.
    if (kind != '[') return 2;
    size_t k = i + 2;
    while (k < bytes.size() && !(bytes[k] >= 0x40 && bytes[k] <= 0x7E)) ++k;
    if (k >= bytes.size()) return 0;
    const std::string_view params = bytes.substr(i + 2, k - i - 2);
    if (!params.empty() && params[0] == '?') return k + 1 - i;  // modes such as cursor visibility
    // A missing count means 1, so ESC[A moves up one row and ESC[3A moves up three.
    const size_t n = parameter(params, 0, 1);
    ensure_row();
    auto& row = rows_[row_];
    switch (bytes[k]) {
        case 'A':
            // Moving up stops at row 0; the column is clamped because the cursor may sit at
            // columns_ after the last cell of a row has been written.
            row_ = row_ >= n ? row_ - n : 0;
            column_ = std::min(column_, columns_ - 1);
            break;
        case 'B':
            row_ += n;
            column_ = std::min(column_, columns_ - 1);
            ensure_row();
            break;
        case 'C': column_ = std::min(column_ + n, columns_ - 1); break;
        case 'D': column_ = column_ >= n ? column_ - n : 0; break;
        // G counts columns from 1 and treats 0 as 1, so ESC[5G puts the cursor at index 4.
        case 'G': column_ = std::min(n == 0 ? 0 : n - 1, columns_ - 1); break;
        case 'K': {
            const size_t mode = parameter(params, 0, 0);
            // Mode 0 clears from the cursor to the end, mode 1 from the start through the cursor,
            // and mode 2 the whole row; for example, mode 1 at column 3 blanks cells 0 to 3.
            const size_t from = mode == 0 ? std::min(column_, columns_) : 0;
            const size_t to = mode == 1 ? std::min(column_ + 1, columns_) : columns_;
            std::fill(row.begin() + static_cast<long>(from), row.begin() + static_cast<long>(to), " ");
            break;
        }
        case 'J': {
            const size_t mode = parameter(params, 0, 0);
            if (mode == 0) {
                std::fill(row.begin() + static_cast<long>(std::min(column_, columns_)), row.end(), " ");
                // Erasing below also drops every row under the cursor.
                rows_.resize(row_ + 1);
            } else if (mode == 2 || mode == 3) {
                for (auto& r : rows_) std::fill(r.begin(), r.end(), " ");
            }
            break;
        }
        default: break;  // colours and anything else leave the grid as it is
    }
    return k + 1 - i;
}

void VirtualScreen::feed(std::string_view input) {
    // Leftover bytes from the previous call come first, so a sequence split across chunks is read
    // whole.
    const std::string bytes = carry_ + std::string(input);
    carry_.clear();
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x1B) {
            const size_t length = apply_escape(bytes, i);
            if (length == 0) {
                carry_ = bytes.substr(i);
                return;
            }
            i += length;
            continue;
        }
        if (c == '\r') {
            column_ = 0;
            ++i;
            continue;
        }
        if (c == '\n') {
            ++row_;
            column_ = 0;
            ensure_row();
            ++i;
            continue;
        }
        if (c == '\b') {
            // A backspace from just past the edge (column_ == columns_) lands on the last cell.
            column_ = column_ > 0 ? std::min(column_, columns_) - 1 : 0;
            ++i;
            continue;
        }
        if (c < 0x20 || c == 0x7F) {
            ++i;
            continue;
        }
        // A lead byte whose character has not fully arrived is kept, with everything after it,
        // until the next feed.
        if (i + expected_length(c) > bytes.size()) {
            carry_ = bytes.substr(i);
            return;
        }
        const size_t length = platform::utf8::char_length(bytes, i);
        const size_t width = platform::term::char_width(platform::utf8::decode_at(bytes, i));
        // Zero-width characters get no cell and are dropped.
        if (width > 0) put(bytes.substr(i, length), width);
        i += length;
    }
}

std::vector<std::string> VirtualScreen::lines() const {
    std::vector<std::string> out;
    for (const auto& row : rows_) {
        std::string line;
        for (const auto& cell : row) line += cell;
        // For an all-space row, find_last_not_of gives npos, and npos + 1 wraps to 0, which erases
        // the whole line.
        line.erase(line.find_last_not_of(' ') + 1);
        out.push_back(std::move(line));
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::string VirtualScreen::text() const {
    const auto all = lines();
    std::string joined;
    for (size_t i = 0; i < all.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += all[i];
    }
    return joined;
}

}  // namespace test_support
