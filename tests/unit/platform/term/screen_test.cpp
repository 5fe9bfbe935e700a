/*
 * Checks that Screen's draw output, fed into a VirtualScreen emulating a terminal of a given
 * column count, replaces the previous frame in place and leaves text written before it alone. Each
 * draw takes a Frame of lines with an optional cursor, plus the terminal width, and returns text
 * to feed to the terminal. finish draws a last frame and leaves the cursor below it, so later
 * output follows on. restart makes the next draw begin on the cursor's row instead of erasing the
 * rows it drew before.
 */
#include "platform/term/screen.hpp"

#include <gtest/gtest.h>

#include "support/virtual_screen.hpp"

namespace unit_platform_term_screen_test {

namespace {

using platform::term::Frame;
using platform::term::Screen;
using test_support::VirtualScreen;

// Builds a Frame. Without a cursor argument the frame has no cursor.
Frame frame(std::vector<std::string> lines, std::optional<Frame::Cursor> cursor = std::nullopt) {
    return Frame{std::move(lines), cursor};
}

TEST(Screen, EachFrameReplacesThePreviousAndLeavesEarlierOutput) {
    VirtualScreen terminal(40);
    terminal.feed("earlier output\r\n");
    Screen screen;
    terminal.feed(screen.draw(frame({"? Question", "  option one", "  option two", "help"}), 40));
    // The second frame is two lines shorter, so the two option rows left over from the first must
    // be erased. The cursor lands on row 1, because row 0 holds "earlier output", and at column
    // 17, the end of "? Question answer".
    terminal.feed(screen.draw(frame({"? Question answer", "help"}, Frame::Cursor{0, 17}), 40));
    EXPECT_EQ(terminal.text(), "earlier output\n? Question answer\nhelp");
    EXPECT_EQ(terminal.cursor_row(), 1u);
    EXPECT_EQ(terminal.cursor_column(), 17u);
    // Because "next" appears on the row right after the finished frame, finish must leave the
    // cursor at the start of the following row.
    terminal.feed(screen.finish(frame({"? Question done"}), 40));
    terminal.feed("next\r\n");
    EXPECT_EQ(terminal.text(), "earlier output\n? Question done\nnext");
}

TEST(Screen, AfterARestartTheFrameIsDrawnAfreshOnTheCursorsRow) {
    VirtualScreen terminal(40);
    Screen screen;
    terminal.feed(screen.draw(frame({"? Question", "> one", "  two"}), 40));
    // A shell writes below the frame while the program is stopped.
    terminal.feed("\r\n[1]+  Stopped\r\n$ fg\r\n");
    // Without restart, the next draw would move up over the shell's lines as if they were the old
    // frame. After restart, the earlier frame stays as scrollback and the new one starts where the
    // cursor is.
    screen.restart();
    terminal.feed(screen.draw(frame({"? Question", "> one", "  two"}), 40));
    terminal.feed(screen.draw(frame({"? Question", "  one", "> two"}), 40));
    EXPECT_EQ(terminal.text(), "? Question\n> one\n  two\n[1]+  Stopped\n$ fg\n? Question\n  one\n> two");
}

TEST(Screen, WrappedLinesAreErasedCompletely) {
    VirtualScreen terminal(10);
    Screen screen;
    // At 10 columns the 24-column first line wraps to three rows. Cursor offset 24 gives row 2,
    // column 4, since 24 = 2·10 + 4.
    terminal.feed(screen.draw(frame({"0123456789abcdefghij0123", "help line"}, Frame::Cursor{0, 24}), 10));
    EXPECT_EQ(terminal.cursor_row(), 2u);
    EXPECT_EQ(terminal.cursor_column(), 4u);
    // The redraw must clear all three wrapped rows and the help row, leaving only the two new
    // lines.
    terminal.feed(screen.draw(frame({"short", "help line"}, Frame::Cursor{0, 5}), 10));
    EXPECT_EQ(terminal.text(), "short\nhelp line");
    EXPECT_EQ(terminal.cursor_row(), 0u);
}

TEST(Screen, CursorAfterALineThatFillsItsRowStaysOnThatRow) {
    VirtualScreen terminal(10);
    Screen screen;
    // The line exactly fills a 10-column row and the cursor sits at its end. The cursor is
    // expected to stay on row 0 rather than move down to row 1.
    terminal.feed(screen.draw(frame({"0123456789", "help"}, Frame::Cursor{0, 10}), 10));
    EXPECT_EQ(terminal.cursor_row(), 0u);
    terminal.feed(screen.draw(frame({"x", "help"}, Frame::Cursor{0, 1}), 10));
    EXPECT_EQ(terminal.text(), "x\nhelp");
}

TEST(Screen, LinesHoldingLineBreaksTakeTheirRows) {
    VirtualScreen terminal(40);
    terminal.feed("above\r\n");
    Screen screen;
    const std::string question = "\n? Create it? (Y/n) ";
    // The cursor offset counts bytes into the line. The leading "\n" puts the question on its own
    // row, so it lands on row 2. "? Create it? (Y/n) " is 19 columns, so offset size()+1, just
    // after the "y", is column 20.
    terminal.feed(screen.draw(frame({question + "ye", "help"}, Frame::Cursor{0, question.size() + 1}), 40));
    EXPECT_EQ(terminal.text(), "above\n\n? Create it? (Y/n) ye\nhelp");
    EXPECT_EQ(terminal.cursor_row(), 2u);
    EXPECT_EQ(terminal.cursor_column(), 20u);
    terminal.feed(screen.draw(frame({question + "y", "help"}, Frame::Cursor{0, question.size() + 1}), 40));
    terminal.feed(screen.finish(frame({"\n? Create it? Yes"}), 40));
    EXPECT_EQ(terminal.text(), "above\n\n? Create it? Yes");
    // finish leaves the cursor on row 3, just below the finished line.
    EXPECT_EQ(terminal.cursor_row(), 3u);
}

TEST(Screen, WideCharactersCountTwoColumns) {
    VirtualScreen terminal(40);
    Screen screen;
    // The offset is the line's byte size, which is its end. The column is 2 for "? ", plus 4 for
    // two wide characters, 1 for the space and 4 for two more, giving 11.
    terminal.feed(screen.draw(frame({"? 名称 数据", "帮助"}, Frame::Cursor{0, std::string("? 名称 数据").size()}), 40));
    EXPECT_EQ(terminal.cursor_row(), 0u);
    EXPECT_EQ(terminal.cursor_column(), 11u);
    terminal.feed(screen.finish(frame({"? 名称 数据源"}), 40));
    EXPECT_EQ(terminal.text(), "? 名称 数据源");
    // finish leaves the cursor on row 1, under the one-row result.
    EXPECT_EQ(terminal.cursor_row(), 1u);
}

}  // namespace

}  // namespace unit_platform_term_screen_test
