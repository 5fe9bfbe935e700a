/*
 * Tests `VirtualScreen`, a terminal model of a given column width that takes output in pieces
 * through `feed`. `text()` joins the rows with newlines: leading blank rows are kept and trailing
 * ones dropped. Output wraps at the width, and cursor movements and erase sequences act on cell
 * contents while colour codes are ignored.
 */
#include "support/virtual_screen.hpp"

#include <gtest/gtest.h>

namespace unit_support_virtual_screen_test {

namespace {

using test_support::VirtualScreen;

TEST(VirtualScreen, WritesWrapsAndMovesDown) {
    VirtualScreen screen(5);
    screen.feed("abcdefg\r\nxy");
    EXPECT_EQ(screen.text(), "abcde\nfg\nxy");
}

TEST(VirtualScreen, KeepsBlankRows) {
    VirtualScreen screen(20);
    screen.feed("\r\n\r\nthird\r\n\r\n");
    EXPECT_EQ(screen.text(), "\n\nthird");
}

TEST(VirtualScreen, CarriageReturnOverwrites) {
    VirtualScreen screen(20);
    screen.feed("spinner 1\rspinner 2");
    EXPECT_EQ(screen.text(), "spinner 2");
}

TEST(VirtualScreen, EraseLineAndScreen) {
    VirtualScreen screen(20);
    // Moving up one row and returning to column 0 puts the cursor at the start of "two", so
    // erasing to the end of the screen removes "two" and "three".
    screen.feed("one\r\ntwo\r\nthree\x1b[1A\r\x1b[J");
    EXPECT_EQ(screen.text(), "one");
    screen.feed("\x1b[2K\rnew");
    EXPECT_EQ(screen.text(), "one\nnew");
}

TEST(VirtualScreen, CursorMovesAndColoursAreIgnored) {
    VirtualScreen screen(20);
    // Moving right two columns puts "x" over "c", leaving the cursor at column 3.
    screen.feed("\x1b[32mabc\x1b[0m\r\x1b[2Cx\x1b[?25l");
    EXPECT_EQ(screen.text(), "abx");
    EXPECT_EQ(screen.cursor_column(), 3u);
}

TEST(VirtualScreen, SequencesAndCharactersCutBetweenFeeds) {
    VirtualScreen screen(20);
    screen.feed("a\x1b[");
    screen.feed("31mb\xE6\x95");
    screen.feed("\xB0");
    EXPECT_EQ(screen.text(), "ab数");
    // After three characters the cursor is at column 4, so the final character takes two columns.
    EXPECT_EQ(screen.cursor_column(), 4u);
}

}  // namespace

}  // namespace unit_support_virtual_screen_test
