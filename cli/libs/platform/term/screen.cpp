#include "platform/term/screen.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/term/width.hpp"

namespace platform::term {
namespace {

void move_up(std::string& out, size_t rows) {
    if (rows > 0) out += "\x1b[" + std::to_string(rows) + "A";
}

// Rows a frame line takes: each of its "\n"-separated pieces starts a row.
size_t rows_of(std::string_view line, size_t columns) {
    size_t rows = 0;
    size_t start = 0;
    while (true) {
        const size_t end = line.find('\n', start);
        rows += row_count(line.substr(start, end - start), columns);
        if (end == std::string_view::npos) return rows;
        start = end + 1;
    }
}

}  // namespace

std::string Screen::draw(const Frame& frame, size_t columns) {
    columns = std::max<size_t>(columns, 1);
    std::string out;
    if (drawn_) {
        out += '\r';
        move_up(out, cursor_row_);
        out += "\x1b[J";
    }
    std::vector<size_t> first_row_of_line;
    size_t rows = 0;
    for (size_t i = 0; i < frame.lines.size(); ++i) {
        if (i > 0) out += '\n';
        out += frame.lines[i];
        first_row_of_line.push_back(rows);
        rows += rows_of(frame.lines[i], columns);
    }
    rows = std::max<size_t>(rows, 1);
    const size_t last_row = rows - 1;

    if (frame.cursor && frame.cursor->line < frame.lines.size()) {
        const std::string_view line = frame.lines[frame.cursor->line];
        const std::string_view before = line.substr(0, std::min(frame.cursor->offset, line.size()));
        // The cursor's piece of the line starts after the last "\n" before it.
        const size_t piece_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
        const size_t piece_end = std::min(line.find('\n', before.size()), line.size());
        const std::string_view piece = line.substr(piece_start, piece_end - piece_start);
        // rows_of("") is 1 and rows_of("text\n") counts the row the piece starts on.
        const size_t piece_row =
            first_row_of_line[frame.cursor->line] + rows_of(before.substr(0, piece_start), columns) - 1;
        const size_t piece_rows = row_count(piece, columns);
        const size_t width = display_width(before.substr(piece_start));
        size_t row_in_piece = width / columns;
        size_t column = width % columns;
        // A cursor just past a piece that fills its last row exactly sits at
        // the row's end; there is no row below it to go to.
        if (row_in_piece >= piece_rows) {
            row_in_piece = piece_rows - 1;
            column = columns - 1;
        }
        const size_t row = piece_row + row_in_piece;
        out += '\r';
        move_up(out, last_row - row);
        if (column > 0) out += "\x1b[" + std::to_string(column) + "C";
        cursor_row_ = row;
    } else {
        cursor_row_ = last_row;
    }
    drawn_ = true;
    return out;
}

std::string Screen::finish(const Frame& frame, size_t columns) {
    Frame standing = frame;
    standing.cursor.reset();
    std::string out = draw(standing, columns);
    out += '\n';
    drawn_ = false;
    cursor_row_ = 0;
    return out;
}

}  // namespace platform::term
