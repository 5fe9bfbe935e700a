#include "platform/utf8.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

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
    for (const auto& c : cases) EXPECT_EQ(platform::utf8::decode(c.bytes), c.chars) << c.bytes;
}

TEST(Utf8, DecodeAgreesWithLossy) {
    // Each U+FFFD of decode stands where lossy() puts one.
    for (const std::string bytes : {"x\xff\xfey", "\xe6\x97\xa5\xe6", "\xc0\x80", "ok\xed\xa0\x80"}) {
        std::u32string from_lossy = platform::utf8::decode(platform::utf8::lossy(bytes));
        EXPECT_EQ(platform::utf8::decode(bytes), from_lossy) << bytes;
    }
}

// Splits text into characters by stepping forward, and checks that stepping
// back from the end finds the same boundaries.
std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> forward;
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); i += platform::utf8::char_length(text, i)) {
        starts.push_back(i);
        forward.emplace_back(text.substr(i, platform::utf8::char_length(text, i)));
    }
    std::vector<size_t> backward;
    for (size_t i = text.size(); i > 0; i = platform::utf8::previous_char_start(text, i)) {
        backward.insert(backward.begin(), platform::utf8::previous_char_start(text, i));
    }
    EXPECT_EQ(starts, backward) << text;
    EXPECT_EQ(platform::utf8::char_count(text), forward.size());
    return forward;
}

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> chars;
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class Utf8Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Utf8Split, StepsOneCharacterAtATime) { EXPECT_EQ(split(GetParam().text), GetParam().chars); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Split,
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
    EXPECT_EQ(platform::utf8::decode_at("\xFF", 0), U'\uFFFD');
    EXPECT_EQ(platform::utf8::decode_at("\xE6\x95", 0), U'\uFFFD');
}

TEST(Utf8, IllFormedLengthIsTheLongestStartOfAWellFormedSequence) {
    struct Case {
        std::string bytes;
        size_t length;
    };
    const std::vector<Case> cases = {
        {"\x80", 1},         {"\xFF", 1},          {"\xC0\xAF", 1},      {"\xC3(", 1},
        {"\xE6\x97x", 2},    {"\xE6\x97", 2},      {"\xE0\x80\xAF", 1},  {"\xED\xA0\x80", 1},
        {"\xF0\x9F\x98", 3}, {"\xF0\x9F\x98!", 3}, {"\xF4\x90\x80", 1}, {"\xF0\x9F\xF0", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::utf8::sequence_length(c.bytes, 0), 0u) << c.bytes;
        EXPECT_EQ(platform::utf8::ill_formed_length(c.bytes, 0), c.length) << c.bytes;
    }
}

}  // namespace
