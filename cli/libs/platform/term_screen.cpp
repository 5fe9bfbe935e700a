/*
 * Turns a frame into the bytes that redraw it over the previous one, and remembers between calls
 * which row of the drawn frame the cursor was left on.
 */
#include "platform/term_screen.hpp"

#include <algorithm>
#include <vector>

#include "platform/term_width.hpp"

namespace platform::term {
namespace {

void move_up(std::string& out, size_t rows) {
    if (rows > 0) out += "\x1b[" + std::to_string(rows) + "A";
}

}  // namespace

std::string Screen::draw(const Frame& frame, size_t columns) {
    columns = std::max<size_t>(columns, 1);
    std::string out;
    // Going up cursor_row_ rows reaches the old frame's first row, and ESC [ J erases that row and
    // everything below it.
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
        rows += row_count(frame.lines[i], columns);
    }
    rows = std::max<size_t>(rows, 1);
    const size_t last_row = rows - 1;

    if (frame.cursor && frame.cursor->line < frame.lines.size()) {
        const size_t line = frame.cursor->line;
        const size_t line_rows = row_count(frame.lines[line], columns);
        // With 80 columns, a cursor at column 85 lands on the line's second row, 5 columns in.
        size_t row_in_line = frame.cursor->column / columns;
        size_t column = frame.cursor->column % columns;
        // A cursor just past a line that fills its last row exactly sits at the
        // row's end; there is no row below it to go to.
        if (row_in_line >= line_rows) {
            row_in_line = line_rows - 1;
            column = columns - 1;
        }
        const size_t row = first_row_of_line[line] + row_in_line;
        out += '\r';
        // After the lines are written the terminal cursor is on the last row, so it climbs from
        // there and then steps right.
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
    // Forgetting the frame lets the next draw start below the standing line instead of erasing it.
    drawn_ = false;
    cursor_row_ = 0;
    return out;
}

}  // namespace platform::term
