#include "platform/term/style.hpp"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace unit_platform_term_control_escape_test {

namespace {

using platform::term::escape_controls;

// `shown` is the exact expected output for `text` under `keep_styles`.
struct EscapeCase {
    const char* name;
    std::string text;
    bool keep_styles;
    std::string shown;
    friend void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }
};

class EscapeControls : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeControls, ShowsControlCharactersAsCodePoints) {
    EXPECT_EQ(escape_controls(GetParam().text, GetParam().keep_styles), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeControls,
    testing::Values(
        EscapeCase{"PlainTextStays", "✅ 解析: orders\n\tnext", true, "✅ 解析: orders\n\tnext"},
        EscapeCase{"WindowTitle", "\x1b]0;owned\x07rest", true, "\\u{1b}]0;owned\\u{7}rest"},
        EscapeCase{"ClearScreenAndHome", "\x1b[2J\x1b[Hfake", true, "\\u{1b}[2J\\u{1b}[Hfake"},
        EscapeCase{"CarriageReturnBackspaceNul", std::string("a\rb\bc\0d", 7), false, "a\\u{d}b\\u{8}c\\u{0}d"},
        EscapeCase{"DeleteAndC1",
                   "x\x7fy\xC2\x9B"
                   "2Jz",
                   false, "x\\u{7f}y\\u{9b}2Jz"},
        EscapeCase{"IllFormedUtf8",
                   "a\x9B"
                   "b\xFF",
                   false,
                   "a\xEF\xBF\xBD"
                   "b\xEF\xBF\xBD"},
        EscapeCase{"OwnStylesKept", "\x1b[1;32m?\x1b[0m \x1b[2mhelp\x1b[0m", true,
                   "\x1b[1;32m?\x1b[0m \x1b[2mhelp\x1b[0m"},
        EscapeCase{"OwnStylesEscapedWithoutColour", "\x1b[31mred\x1b[0m", false, "\\u{1b}[31mred\\u{1b}[0m"},
        EscapeCase{"OtherStylesEscaped", "\x1b[8mhidden\x1b[30;40mblack\x1b[4m", true,
                   "\\u{1b}[8mhidden\\u{1b}[30;40mblack\\u{1b}[4m"},
        EscapeCase{"UnfinishedEscape", "end\x1b[1", true, "end\\u{1b}[1"}),
    [](const auto& info) { return info.param.name; });

TEST(EscapeControls, EveryStyleThatPaintWritesPassesWhereColourIsShown) {
    namespace term = platform::term;
    kivi_test::ScopedEnv env;
    env.set("CLICOLOR_FORCE", "1").unset("NO_COLOR");
    term::reset_color_detection();
    // Every colour, including None, is painted once with bold and once without, around a nested
    // yellow span, so restoring the outer style after the inner reset is covered too.
    for (const term::Color color : {term::Color::None, term::Color::Red, term::Color::Green, term::Color::Yellow,
                                    term::Color::Blue, term::Color::Magenta, term::Color::Cyan, term::Color::White}) {
        for (const bool bold : {false, true}) {
            const std::string inner = term::out("in", term::yellow);
            // The third style flag is always the opposite of bold, so each pass sets exactly one
            // of the two.
            const std::string painted = term::out("a " + inner + " b", {color, bold, !bold});
            // Colour is forced, so the painted text must contain an escape, or the pass-through
            // check below would prove nothing.
            ASSERT_NE(painted.find('\x1b'), std::string::npos);
            EXPECT_EQ(escape_controls(painted, true), painted);
        }
    }
    // Resets detection so later tests don't inherit the forced-colour result.
    term::reset_color_detection();
}

}  // namespace

}  // namespace unit_platform_term_control_escape_test
