/*
 * Tests the UTF-8 helpers in platform::utf8: decoding a whole string, lossy repair, stepping
 * forward and back by character, decoding at a byte index, and measuring ill-formed sequences. It
 * also tests quote and list in platform::quoted, which write strings as double-quoted literals
 * with escapes. It then tests lower-casing, case folding and white-space trimming in
 * platform::unicode, checking case folding against caseless matching in platform::regex. Expected
 * results come from literal tables or, for white space, from a scan of every code point.
 */
#include "platform/utf8.hpp"

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/regex.hpp"

namespace unit_platform_utf8_test {

namespace {

// Each ill-formed stretch becomes one U+FFFD, and the next byte is decoded afresh. The "(" and "z"
// after the bad sequences survive, and a short sequence at the end gives a single replacement.
TEST(Utf8, DecodeGivesScalarValuesAndOneReplacementPerIllFormedSequence) {
    struct Case {
        std::string bytes;
        std::u32string chars;
    };
    const std::vector<Case> cases = {
        {"", U""},
        {"abc", U"abc"},
        {"aé日😀", U"aé日😀"},
        {"\xff", U"\uFFFD"},
        {"a\xe6\x97", U"a\uFFFD"},
        {"\xc3(", U"\uFFFD("},
        {"\xed\xa0\x80z", U"\uFFFDz"},
    };
    // The input bytes are added to the failure message.
    for (const auto& c : cases) EXPECT_EQ(platform::utf8::decode(c.bytes), c.chars) << c.bytes;
}

TEST(Utf8, DecodeAgreesWithLossy) {
    // Each U+FFFD of decode stands where lossy() puts one.
    for (const std::string bytes : {"x\xff\xfey", "\xe6\x97\xa5\xe6", "\xc0\x80", "ok\xed\xa0\x80"}) {
        // lossy and decode must cut ill-formed input into the same pieces, so decoding lossy's
        // output must give exactly what decoding the raw bytes gives.
        std::u32string from_lossy = platform::utf8::decode(platform::utf8::lossy(bytes));
        EXPECT_EQ(platform::utf8::decode(bytes), from_lossy) << bytes;
    }
}

// Splits text into characters by stepping forward, and checks that stepping
// back from the end finds the same boundaries.
std::vector<std::string> split(std::string_view text) {
    // Each step records a piece and its start, so the backward pass can be checked against the
    // same boundaries.
    std::vector<std::string> forward;
    std::vector<size_t> starts;
    // The loop advances by char_length, so it ends only if char_length is at least 1 at every
    // index, ill-formed bytes included.
    for (size_t i = 0; i < text.size(); i += platform::utf8::char_length(text, i)) {
        starts.push_back(i);
        forward.emplace_back(text.substr(i, platform::utf8::char_length(text, i)));
    }
    std::vector<size_t> backward;
    // previous_char_start(text, i) gives the start of the character that ends at i. Each start is
    // inserted at the front so the list ends up in ascending order, like starts.
    for (size_t i = text.size(); i > 0; i = platform::utf8::previous_char_start(text, i)) {
        backward.insert(backward.begin(), platform::utf8::previous_char_start(text, i));
    }
    EXPECT_EQ(starts, backward) << text;
    // char_count must agree with the number of forward steps.
    EXPECT_EQ(platform::utf8::char_count(text), forward.size());
    return forward;
}

struct SplitCase {
    const char* name;
    std::string text;
    // Expected pieces in order, each a well-formed character or a single stray byte.
    std::vector<std::string> chars;
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class Utf8Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Utf8Split, StepsOneCharacterAtATime) { EXPECT_EQ(split(GetParam().text), GetParam().chars); }

// When stepping, each byte of an unfinished sequence is its own piece, as TruncatedSequence and
// TruncatedAtEnd show. decode and ill_formed_length instead treat the bytes of such a start as one
// unit.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Split,
                         testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"Ascii", "ab", {"a", "b"}},
                                         SplitCase{"Mixed", "a数é😀", {"a", "数", "é", "😀"}},
                                         SplitCase{"StrayContinuation", "é\xA9x", {"é", "\xA9", "x"}},
                                         SplitCase{"TruncatedSequence", "\xE6\x95x", {"\xE6", "\x95", "x"}},
                                         SplitCase{"TruncatedAtEnd", "a\xF0\x9F\x98", {"a", "\xF0", "\x9F", "\x98"}}),
                         [](const auto& info) { return info.param.name; });

TEST(Utf8, DecodeAtGivesTheCharacterThereAndReplacementForAnIllFormedByte) {
    EXPECT_EQ(platform::utf8::decode_at("A", 0), U'A');
    EXPECT_EQ(platform::utf8::decode_at("é", 0), U'é');
    EXPECT_EQ(platform::utf8::decode_at("数", 0), U'数');
    EXPECT_EQ(platform::utf8::decode_at("😀", 0), U'😀');
    // An ill-formed byte at the index decodes to U+FFFD, and so does a sequence cut short by the
    // end of the string.
    EXPECT_EQ(platform::utf8::decode_at("\xFF", 0), U'\uFFFD');
    EXPECT_EQ(platform::utf8::decode_at("\xE6\x95", 0), U'\uFFFD');
}

TEST(Utf8, IllFormedLengthIsTheLongestStartOfAWellFormedSequence) {
    struct Case {
        std::string bytes;
        size_t length;
    };
    const std::vector<Case> cases = {
        {"\x80", 1},         {"\xFF", 1},          {"\xC0\xAF", 1},     {"\xC3(", 1},
        {"\xE6\x97x", 2},    {"\xE6\x97", 2},      {"\xE0\x80\xAF", 1}, {"\xED\xA0\x80", 1},
        {"\xF0\x9F\x98", 3}, {"\xF0\x9F\x98!", 3}, {"\xF4\x90\x80", 1}, {"\xF0\x9F\xF0", 2},
    };
    // sequence_length is 0 for every case, marking each input as ill-formed at index 0.
    // ill_formed_length then gives how many bytes one replacement covers: the longest prefix that
    // could still begin a well-formed sequence, and at least 1. In "\xE6\x97x" two bytes are a
    // valid start before "x", so it is 2. A lead byte whose next byte is out of range covers only
    // 1.
    for (const auto& c : cases) {
        EXPECT_EQ(platform::utf8::sequence_length(c.bytes, 0), 0u) << c.bytes;
        EXPECT_EQ(platform::utf8::ill_formed_length(c.bytes, 0), c.length) << c.bytes;
    }
}

TEST(Quoted, EscapesQuotesBackslashesAndControlCharacters) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    const std::vector<Case> cases = {
        {"", R"("")"},
        {"models/*.yml", R"("models/*.yml")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\\b", R"("a\\b")"},
        {"it's", R"("it's")"},
        {"line\nnext\ttab\rret", R"("line\nnext\ttab\rret")"},
        {std::string("nul\0x", 5), R"("nul\0x")"},
        {"\x1b[0m", R"("\u{1b}[0m")"},
        {"\x7f", R"("\u{7f}")"},
        {"\xc2\x85", R"("\u{85}")"},
        {"已发货 ✓", R"("已发货 ✓")"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::quoted::quote(c.text), c.quoted) << c.text;
}

TEST(Quoted, ListIsBracketedAndCommaSeparated) {
    // list quotes each item with quote, separates them with ", " and wraps them in brackets. An
    // empty list is "[]", and an empty item appears as "".
    EXPECT_EQ(platform::quoted::list({}), "[]");
    EXPECT_EQ(platform::quoted::list({"a"}), R"(["a"])");
    EXPECT_EQ(platform::quoted::list({"staging/*", "x\"y", ""}), R"(["staging/*", "x\"y", ""])");
}

TEST(UnicodeCase, LowerCasesEveryScript) {
    struct Case {
        std::string text;
        std::string lower;
    };
    // Lower-casing can change the byte length. İ becomes i followed by U+0307, and an ill-formed
    // byte becomes the three-byte encoding of U+FFFD.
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
    // The input text is added to the failure message.
    for (const auto& c : cases) EXPECT_EQ(platform::unicode::to_lower(c.text), c.lower) << c.text;
}

TEST(UnicodeCase, FoldsCaseForComparing) {
    struct Case {
        std::string text;
        std::string folded;
    };
    // Folding goes further than lower-casing. Both sigmas become σ, ß and ẞ become "ss", the
    // ligature is split into separate letters, and long s becomes s. Dotless ı stays as it is,
    // while İ becomes i followed by U+0307.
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
        {"É", "é", true},  {"Δ", "δ", true},  {"Σ", "ς", true},   {"Σ", "σ", true},   {"\u212A", "k", true},
        {"ǅ", "ǆ", true},  {"ǅ", "Ǆ", true},  {"Ꭰ", "ꭰ", true}, {"Ⅻ", "ⅻ", true},   {"Ⓐ", "ⓐ", true},
        {"𐐀", "𐐨", true},  {"ſ", "S", true},  {"ß", "ẞ", true},   {"µ", "μ", true},   {"\u2126", "ω", true},
        {"i", "ı", false}, {"İ", "i", false}, {"a", "ä", false},  {"数", "数", true},
    };
    // Each pair is checked two ways: whether the fold_case results are equal, and whether a
    // caseless regex built from a matches b. Both must equal same, so the dotted and dotless i
    // pairs must differ under both.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " " + c.b);
        EXPECT_EQ(platform::unicode::fold_case(c.a) == platform::unicode::fold_case(c.b), c.same);
        // ^ and $ require the whole of b to match. No letter in the table is a regex
        // metacharacter, so a stands for itself in the pattern.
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
    // Only White_Space code points are trimmed, from both ends. Ill-formed bytes are kept as raw
    // bytes rather than turned into U+FFFD, and trimming stops at them, so "\xff x \xfe" is
    // unchanged.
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
    // Collects every code point where is_white_space disagrees with the table, so a single
    // assertion reports all the mismatches together.
    std::vector<char32_t> wrong;
    // c is char32_t, so reaching 0x110000 ends the loop without overflow. The scan makes one call
    // for each of the 0x110000 code points.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (platform::unicode::is_white_space(c) != white_space.contains(c)) wrong.push_back(c);
    }
    EXPECT_EQ(wrong, std::vector<char32_t>());
}

}  // namespace

}  // namespace unit_platform_utf8_test
