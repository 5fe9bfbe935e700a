#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/regex.hpp"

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
        // Title case, and characters with case that are not letters.
        {"ǅ", "ǆ"},
        {"ⅫⒶ", "ⅻⓐ"},
        {"\u212A", "k"},  // Kelvin sign
        // Marks and apostrophes do not end the word for the sigma rule.
        {"ΟΔΟΣ\u0301", "οδος\u0301"},
        {"ΑΣ\u0301Β", "ασ\u0301β"},
        {"ΑΣ\u2019Β", "ασ\u2019β"},
        // Lower-casing is not folding: these keep their form.
        {"ﬁ ſ ß ı", "ﬁ ſ ß ı"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::unicode::to_lower(c.text), c.lower) << c.text;
}

TEST(UnicodeCase, FoldsCaseForComparing) {
    struct Case {
        std::string text;
        std::string folded;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"Nightly_Run-2", "nightly_run-2"},
        {"ÄÖÜ äöü", "äöü äöü"},
        {"ΟΔΟΣ οδος", "οδοσ οδοσ"},
        {"Straße STRAẞE", "strasse strasse"},
        {"ﬁle", "file"},
        {"ſ", "s"},
        {"\u212A \u2126 \u212B", "k ω å"},
        {"ǅ", "ǆ"},
        {"İ", "i\xCC\x87"},
        {"ı", "ı"},
        {"Ꭰ ꭰ", "Ꭰ Ꭰ"},  // Cherokee folds to its capitals
        {"𐐀", "𐐨"},
        {"中文标签", "中文标签"},
        {"a\xff", "a\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::unicode::fold_case(c.text), c.folded) << c.text;
}

// The choice filter compares folded text; regular expressions compare
// without case by the engine's own tables. For letters that fold to one
// letter, both must call the same pairs equal.
TEST(UnicodeCase, FoldingAgreesWithCaselessRegularExpressions) {
    struct Case {
        std::string a;
        std::string b;
        bool same;
    };
    const std::vector<Case> cases = {
        {"É", "é", true},   {"Δ", "δ", true},  {"Σ", "ς", true},   {"Σ", "σ", true},  {"\u212A", "k", true},
        {"ǅ", "ǆ", true},   {"ǅ", "Ǆ", true},  {"Ꭰ", "ꭰ", true},   {"Ⅻ", "ⅻ", true},  {"Ⓐ", "ⓐ", true},
        {"𐐀", "𐐨", true}, {"ſ", "S", true},  {"ß", "ẞ", true},   {"µ", "μ", true},  {"\u2126", "ω", true},
        {"i", "ı", false},  {"İ", "i", false}, {"a", "ä", false},  {"数", "数", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " " + c.b);
        EXPECT_EQ(platform::unicode::fold_case(c.a) == platform::unicode::fold_case(c.b), c.same);
        const auto re = platform::regex::Regex::compile("^" + c.a + "$", {.caseless = true});
        ASSERT_TRUE(re);
        EXPECT_EQ(*re->is_match(c.b), c.same);
    }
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

TEST(UnicodeWhiteSpace, IsExactlyTheWhiteSpaceProperty) {
    // White_Space in the Unicode Character Database (PropList.txt).
    const std::set<char32_t> white_space = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                            0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                            0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    std::vector<char32_t> wrong;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (platform::unicode::is_white_space(c) != white_space.contains(c)) wrong.push_back(c);
    }
    EXPECT_EQ(wrong, std::vector<char32_t>());
}

}  // namespace
