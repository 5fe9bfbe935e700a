/*
 * Checks that ChoiceCursor keeps its cursor inside a scrolling page of options as keys move it.
 * Each case feeds key codes into a fresh cursor and compares the resulting position and visible
 * window. Separate tests cover fewer options than a page, no options and a page size of zero.
 */
#include "platform/term/choice.hpp"

#include <vector>

#include <ostream>

#include <gtest/gtest.h>

namespace unit_platform_term_choice_cursor_test {

namespace {

using platform::term::ChoiceCursor;
using platform::term::Key;
using platform::term::KeyCode;

// One scripted move. The keys are applied in order, then the cursor must sit at `position` with
// the window starting at `first_visible`.
struct MoveCase {
    const char* name;
    std::vector<KeyCode> keys;
    size_t position;
    size_t first_visible;
    friend void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }
};

class ChoiceCursorMoves : public testing::TestWithParam<MoveCase> {};

// Five options, three to a page.
TEST_P(ChoiceCursorMoves, KeepsTheCursorOnThePage) {
    ChoiceCursor cursor(5, 3);
    // Movement keys carry no text, so each Key pairs its code with an empty string.
    for (KeyCode code : GetParam().keys) cursor.apply(Key{code, {}});
    EXPECT_EQ(cursor.position(), GetParam().position);
    EXPECT_EQ(cursor.first_visible(), GetParam().first_visible);
    // With five options and a page of three, the window never runs short, so its end is always
    // three past its start.
    EXPECT_EQ(cursor.end_visible(), GetParam().first_visible + 3);
}

using enum KeyCode;
// Traces with 5 options and a page of 3. Three Downs reach 3 and scroll the window to 1..3. Up
// from 0 wraps to 4, with the window 2..4. End then three Ups step 4, 3, 2, 1, and the window
// moves back only when the cursor reaches 1. PageDown and PageUp stop at the last or first option
// rather than wrapping.
INSTANTIATE_TEST_SUITE_P(Cases, ChoiceCursorMoves,
                         testing::Values(MoveCase{"Start", {}, 0, 0}, MoveCase{"DownWithinThePage", {Down, Down}, 2, 0},
                                         MoveCase{"DownScrolls", {Down, Down, Down}, 3, 1},
                                         MoveCase{"UpFromTheFirstWrapsToTheLast", {Up}, 4, 2},
                                         MoveCase{"DownFromTheLastWrapsToTheFirst", {Up, Down}, 0, 0},
                                         MoveCase{"UpScrollsBack", {End, Up, Up, Up}, 1, 1},
                                         MoveCase{"PageDownStopsAtTheEnd", {PageDown, PageDown}, 4, 2},
                                         MoveCase{"PageUpStopsAtTheStart", {End, PageUp, PageUp}, 0, 0},
                                         MoveCase{"HomeAndEnd", {End, Home}, 0, 0}),
                         [](const auto& info) { return info.param.name; });

// A page larger than the list is cut to the option count, and PageDown stops on the last option,
// index 1.
TEST(ChoiceCursor, FewerOptionsThanAPage) {
    ChoiceCursor cursor(2, 7);
    EXPECT_EQ(cursor.end_visible(), 2u);
    cursor.apply(Key{KeyCode::PageDown, {}});
    EXPECT_EQ(cursor.position(), 1u);
}

// With no options, apply is expected to return false for a move, and the window stays empty.
TEST(ChoiceCursor, NoOptionsIgnoresMoves) {
    ChoiceCursor cursor(0, 7);
    EXPECT_FALSE(cursor.apply(Key{KeyCode::Down, {}}));
    EXPECT_EQ(cursor.end_visible(), 0u);
}

// A page size of 0 behaves as a page of one, so the window follows the cursor: after one Down it
// spans 1..2.
TEST(ChoiceCursor, PageSizeZeroShowsOne) {
    ChoiceCursor cursor(3, 0);
    cursor.apply(Key{KeyCode::Down, {}});
    EXPECT_EQ(cursor.first_visible(), 1u);
    EXPECT_EQ(cursor.end_visible(), 2u);
}

}  // namespace

}  // namespace unit_platform_term_choice_cursor_test
