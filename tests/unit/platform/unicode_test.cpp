#include "platform/unicode.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(UnicodeCase, LowerCasesEveryScript) {
    struct Case {
        std::string text;
        std::string lower;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"Nightly", "nightly"},
        {"ALREADY lower 123 _-!", "already lower 123 _-!"},
        {"ÄÖÜ", "äöü"},
        {"ΑΒΓ", "αβγ"},
        {"ПРИВЕТ", "привет"},
        {"Straße ẞ", "straße ß"},
        {"𐐀", "𐐨"},  // outside the basic plane
        {"中文标签", "中文标签"},
        {"İstanbul", "i\xCC\x87stanbul"},
        // A capital sigma is final only at the end of a word.
        {"ΟΔΟΣ", "οδος"},
        {"ΣΑΣ ΣΑΣ", "σας σας"},
        {"Σ", "σ"},
        {"ΑΣ'", "ας'"},
        {"ΑΣ'Β", "ασ'β"},
        {"a\xff", "a\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::unicode::to_lower(c.text), c.lower) << c.text;
}

TEST(UnicodeWhiteSpace, TrimsUnicodeWhiteSpaceAtBothEnds) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {" \t\r\n", ""},
        {"  a b  ", "a b"},
        {"\u3000\u00a0x\u2003\u0085", "x"},
        {"\u200bx", "\u200bx"},  // zero-width space is not white space
        {"\xff x \xfe", "\xff x \xfe"},
        {" \xff ", "\xff"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::unicode::trim_white_space(c.text), c.trimmed) << c.text;
}

}  // namespace
