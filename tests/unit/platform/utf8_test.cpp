#include "platform/utf8.hpp"

#include <string>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

namespace {

using namespace platform::utf8;

// Splits text into characters by stepping forward, and checks that stepping
// back from the end finds the same boundaries.
std::vector<std::string> split(std::string_view text) {
    std::vector<std::string> forward;
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); i += char_length(text, i)) {
        starts.push_back(i);
        forward.emplace_back(text.substr(i, char_length(text, i)));
    }
    std::vector<size_t> backward;
    for (size_t i = text.size(); i > 0; i = previous_char_start(text, i)) backward.insert(backward.begin(), previous_char_start(text, i));
    EXPECT_EQ(starts, backward) << text;
    EXPECT_EQ(char_count(text), forward.size());
    return forward;
}

struct SplitCase {
    const char* name;
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
    std::string text;
    std::vector<std::string> chars;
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

TEST(Utf8Decode, GivesCodePointsAndReplacementForIllFormed) {
    EXPECT_EQ(decode("A", 0), U'A');
    EXPECT_EQ(decode("é", 0), U'é');
    EXPECT_EQ(decode("数", 0), U'数');
    EXPECT_EQ(decode("😀", 0), U'😀');
    EXPECT_EQ(decode("\xFF", 0), U'\uFFFD');
    EXPECT_EQ(decode("\xE6\x95", 0), U'\uFFFD');
}

}  // namespace
