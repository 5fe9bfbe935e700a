#include "platform/json/decode_error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace unit_platform_json_decode_error_test {

namespace {

using platform::json::DecodeError;

TEST(JsonDecodeError, TextAndDebugForms) {
    struct Case {
        DecodeError error;
        std::string text;
        std::string debug;
    };
    const std::vector<Case> cases = {
        {{"missing field `index`", 3, 17},
         "missing field `index` at line 3 column 17",
         "Error(\"missing field `index`\", line: 3, column: 17)"},
        {{"invalid type: string \"a\\b\", expected u32", 1, 2},
         "invalid type: string \"a\\b\", expected u32 at line 1 column 2",
         R"(Error("invalid type: string \"a\\b\", expected u32", line: 1, column: 2))"},
        {{"no position", 0, 0}, "no position", "Error(\"no position\", line: 0, column: 0)"},
        {{"tab\there\n\x01", 1, 1},
         "tab\there\n\x01 at line 1 column 1",
         R"(Error("tab\there\n\u{1}", line: 1, column: 1))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.text(), c.text);
        EXPECT_EQ(c.error.debug(), c.debug);
        EXPECT_EQ(platform::Error(c.error).outermost(), c.text);
    }
}

// Lines and columns start at 1, and columns count characters, not bytes: offset 5 after five bytes
// that form two characters gives column 3. An offset past the end is held at the end, so 99 in
// "abc" gives column 4, and after "\r\n" the next line starts at column 1.
TEST(JsonDecodeError, PositionsCountLinesAndCharacters) {
    struct Case {
        std::string text;
        std::size_t offset;
        std::size_t line;
        std::size_t column;
    };
    const std::vector<Case> cases = {
        {"", 0, 1, 1},
        {"abc", 2, 1, 3},
        {"abc", 3, 1, 4},
        {"a\nbc", 2, 2, 1},
        {"a\nbc\n", 5, 3, 1},
        {"\xC3\xA9\xE4\xB8\xAD"
         "x",
         5, 1, 3},
        {"a\r\nb", 3, 2, 1},
        {"abc", 99, 1, 4},
    };
    for (const auto& c : cases) {
        const DecodeError e = platform::json::error_at(c.text, c.offset, "m");
        EXPECT_EQ(e.line, c.line) << c.text << " @" << c.offset;
        EXPECT_EQ(e.column, c.column) << c.text << " @" << c.offset;
    }
}

}  // namespace

}  // namespace unit_platform_json_decode_error_test
