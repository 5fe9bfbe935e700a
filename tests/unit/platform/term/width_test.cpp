/*
 * Table-driven tests for display_width, which counts the terminal columns a UTF-8 string takes,
 * and row_count, which counts the rows it fills when wrapped at a given width. Each case carries a
 * name that PrintTo and the instantiation's name generator both use, so failures are reported by
 * case name rather than by raw bytes. The width cases cover escape sequences, control and format
 * characters, combining marks, emoji presentation and wide scripts. The row cases check where
 * wrapping starts.
 */
#include "platform/term/width.hpp"

#include <ostream>

#include <gtest/gtest.h>

namespace unit_platform_term_width_test {

namespace {

using platform::term::display_width;
using platform::term::row_count;

struct WidthCase {
    // Case name, used both in the test name and when printing the parameter.
    const char* name;
    std::string text;
    // Expected number of columns.
    size_t width;
    // gtest prints a parameter through PrintTo. Printing only the name keeps escape bytes and wide
    // text out of failure messages.
    friend void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }
};

class DisplayWidth : public testing::TestWithParam<WidthCase> {};

// Each case compares display_width of its text with its expected column count.
TEST_P(DisplayWidth, CountsColumns) { EXPECT_EQ(display_width(GetParam().text), GetParam().width); }

// The Styled case counts 5 because escape sequences take no columns, leaving "?", a space and
// "[x]". "a\tb" counts 2 because the tab adds no column. An ill-formed byte counts as one
// replacement character of one column, so "a\xff" is 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayWidth,
    testing::Values(WidthCase{"Empty", "", 0}, WidthCase{"Ascii", "kivi auth", 9}, WidthCase{"Chinese", "输入 URL", 8},
                    WidthCase{"Emoji", "✅ ok", 5}, WidthCase{"CombiningMark", "e\u0301", 1},
                    WidthCase{"Styled", "\x1b[1;32m?\x1b[0m \x1b[2m[x]\x1b[0m", 5},
                    WidthCase{"ControlCharacters", "a\tb", 2},
                    // Non-spacing and enclosing marks take no column; spacing marks one.
                    WidthCase{"DevanagariSigns", "नमस्ते", 4}, WidthCase{"DevanagariSpacingVowels", "हिन्दी", 5},
                    WidthCase{"HebrewPoints", "שָׁלוֹם", 4}, WidthCase{"ThaiVowelAbove", "กั", 1},
                    WidthCase{"EnclosingKeycap", "1\u20E3", 1},
                    WidthCase{"InvisibleFormatCharacters", "a\u200Bb\u200D\u2060\uFEFF", 2},
                    // Emoji are two columns where they show as pictures by
                    // default, one where they show as text.
                    WidthCase{"EmojiPresentation", "😀✅⌚🚀", 8}, WidthCase{"TextStyleEmoji", "❤☺🌡©™", 5},
                    WidthCase{"VariationSelectorAddsNothing", "⚠\uFE0F", 1},
                    WidthCase{"SkinToneModifier", "👍🏽", 4},
                    // Wide scripts, in and beyond the basic plane.
                    WidthCase{"HangulSyllables", "한국어", 6}, WidthCase{"HangulLeadingJamo", "\u1100", 2},
                    WidthCase{"Kana", "ひらがなカタカナ", 16}, WidthCase{"FullwidthForms", "ＡＢ！", 6},
                    WidthCase{"IdeographicSpace", "\u3000", 2}, WidthCase{"CjkExtensionB", "𠀀", 2},
                    WidthCase{"TangutAndKanaSupplement", "𗀀𛀀", 4},
                    WidthCase{"IllFormedByteIsOneReplacementCharacter", "a\xff", 2}),
    [](const auto& info) { return info.param.name; });

struct RowCase {
    const char* name;
    std::string text;
    // Width of the terminal the text wraps at.
    size_t columns;
    // Expected number of rows.
    size_t rows;
    friend void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }
};

class RowCount : public testing::TestWithParam<RowCase> {};

// Each case compares row_count of its text at its column count with its expected number of rows.
TEST_P(RowCount, CountsWrappedRows) { EXPECT_EQ(row_count(GetParam().text, GetParam().columns), GetParam().rows); }

// An empty text still takes one row. Ten columns at width 10 stay on one row, and eleven make two.
// A two-column character after nine columns would reach column 11, so it moves whole to a second
// row. A one-column text-style emoji in the same place fits.
INSTANTIATE_TEST_SUITE_P(Cases, RowCount,
                         testing::Values(RowCase{"EmptyTakesItsRow", "", 10, 1}, RowCase{"Fits", "12345", 10, 1},
                                         RowCase{"FillsTheRowExactly", "1234567890", 10, 1},
                                         RowCase{"OneMore", "12345678901", 10, 2},
                                         RowCase{"WideCharacterWrapsEarly", "123456789数", 10, 2},
                                         RowCase{"EscapesTakeNoRoom", "\x1b[36m1234567890\x1b[0m", 10, 1},
                                         RowCase{"CombiningMarkStaysOnTheRow", "123456789e\u0301", 10, 1},
                                         RowCase{"TextStyleEmojiFitsOneColumn", "123456789🌡", 10, 1},
                                         RowCase{"EmojiPictureWrapsEarly", "123456789😀", 10, 2},
                                         RowCase{"HangulWrapsEarly", "123456789한", 10, 2}),
                         [](const auto& info) { return info.param.name; });

}  // namespace

}  // namespace unit_platform_term_width_test
