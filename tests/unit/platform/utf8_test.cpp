#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
