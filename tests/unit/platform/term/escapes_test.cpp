/*
 * Checks that strip_escapes removes terminal escape sequences and leaves the visible text. The
 * cases cover CSI styles and cursor moves, OSC strings ended by BEL or by ESC backslash, two-byte
 * escapes, sequences cut off at the end, and multibyte text between escapes.
 */
#include "platform/term/style.hpp"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace unit_platform_term_escapes_test {

namespace {

struct StripCase {
    const char* name;
    std::string text;
    std::string plain;
    friend void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }
};

class StripEscapes : public testing::TestWithParam<StripCase> {};

TEST_P(StripEscapes, LeavesTheVisibleText) {
    EXPECT_EQ(platform::term::strip_escapes(GetParam().text), GetParam().plain);
}

// An OSC hyperlink keeps only its link text. An unfinished CSI or a lone ESC at the end is
// dropped, not shown.
INSTANTIATE_TEST_SUITE_P(Cases, StripEscapes,
                         testing::Values(StripCase{"Plain", "models/marts", "models/marts"},
                                         StripCase{"Styles", "\x1b[1;36mmarts\x1b[0m (\x1b[2mmodels\x1b[0m)",
                                                   "marts (models)"},
                                         StripCase{"CursorMove", "a\x1b[2Ab", "ab"},
                                         StripCase{"Osc", "\x1b]8;;http://x\x07link\x1b]8;;\x1b\\", "link"},
                                         StripCase{"TwoByteEscape",
                                                   "a\x1b"
                                                   "7b",
                                                   "ab"},
                                         StripCase{"UnfinishedAtTheEnd", "marts\x1b[3", "marts"},
                                         StripCase{"LoneEscapeAtTheEnd", "marts\x1b", "marts"},
                                         StripCase{"WideText", "\x1b[32m模型\x1b[0m", "模型"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace

}  // namespace unit_platform_term_escapes_test
