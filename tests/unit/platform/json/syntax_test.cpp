/*
 * Tests find_syntax_error, which checks a JSON text and returns the first error it finds as a
 * message and a byte offset, or nothing when the text is valid. Fixed cases pin the exact message
 * and offset for each kind of fault, a very deep document shows that nesting depth alone is never
 * an error, and thousands of randomly edited texts are compared with nlohmann::json::accept. A
 * last test covers string_length and container_length, which measure the leading string or
 * container of a text.
 */
#include "platform/json/syntax.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

namespace unit_platform_json_syntax_test {

namespace {

using platform::json::find_syntax_error;

TEST(JsonSyntax, AcceptsValidDocuments) {
    const std::vector<std::string> valid = {
        "0",
        "-0",
        "-0.5e+10",
        "1E-2",
        "123456789012345678901234567890",
        " true ",
        "false",
        "null",
        R"("")",
        R"("\" \\ \/ \b \f \n \r \t \u0000 \uD83D\uDE00 \u00e9")",
        "\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\"",
        "[]",
        "{}",
        "[[],[{}]]",
        R"({"a":{"b":[1,2,{"c":null}]},"a":1})",
        " \t\r\n[ 1 , 2 ]\n",
    };
    for (const auto& text : valid) {
        const auto error = find_syntax_error(text);
        // error is dereferenced only to build the failure message, which is streamed only when the
        // expectation fails, that is when error holds a value.
        EXPECT_FALSE(error) << text << ": " << error->message << " @" << error->offset;
    }
}

TEST(JsonSyntax, FindsTheFirstError) {
    struct Case {
        std::string text;
        std::string message;
        std::size_t offset;
    };
    // Offsets are byte positions: "[1," reports EOF at 3, the full length; "01" points at the
    // second digit; and "1." and "1e" point back at the start of the number.
    const std::vector<Case> cases = {
        {"", "EOF while parsing a value", 0},
        {"[1,", "EOF while parsing a value", 3},
        {"[1 2]", "expected `,` or `]`", 3},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 7},
        {"[1,]", "trailing comma", 3},
        {"{\"a\"}", "expected `:`", 4},
        {"{a:1}", "key must be a string", 1},
        {"01", "invalid number", 1},
        {"1.", "invalid number", 0},
        {"1.5.2", "invalid number", 3},
        {"-", "invalid number", 0},
        {"1e", "invalid number", 0},
        {"+1", "expected value", 0},
        {"nul", "EOF while parsing a value", 3},
        {"nulL", "expected ident", 3},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape", 1},
        {"\"\\udc00\"", "lone trailing surrogate in hex escape", 1},
        {"\"\\u12g4\"", "invalid escape", 5},
        {"\"\xC0\x80\"", "invalid unicode code point", 1},
        {"\"\xED\xA0\x80\"", "invalid unicode code point", 1},
        {"[1] 2", "trailing characters", 4},
        {"[1]]", "trailing characters", 3},
    };
    for (const auto& c : cases) {
        const auto error = find_syntax_error(c.text);
        ASSERT_TRUE(error) << c.text;
        EXPECT_EQ(error->message, c.message) << c.text;
        EXPECT_EQ(error->offset, c.offset) << c.text;
    }
}

TEST(JsonSyntax, NestsWithoutLimit) {
    // 200000 levels in each direction, far beyond the 127-level limit that Value::parse applies in
    // its own test.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_FALSE(find_syntax_error(deep));
    // Dropping the first '[' leaves one ']' too many, so the same text must now fail.
    EXPECT_TRUE(find_syntax_error(deep.substr(1)));
}

// The check agrees with an independent strict parser on random damage done to
// valid documents (fixed seed).
TEST(JsonSyntax, AgreesWithAStrictParser) {
    const std::string good =
        R"({"a": [1, -2.5e3, true, false, null, "x\"\u00e9\n"], "b": {"c": {}, "d": []}, "e": "caf)"
        "\xC3\xA9\"}";
    const std::string alphabet = "{}[],:\"\\ tfnrue0123456789.-+eEu\x01\xC3\xA9\xFF";
    std::mt19937 random(99);
    for (int round = 0; round < 20000; ++round) {
        std::string text = good;
        // One to three edits per round, each a replacement, deletion or insertion at a random
        // position.
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int k = 0; k < changes; ++k) {
            const std::size_t at = random() % text.size();
            switch (random() % 3) {
                case 0: text[at] = alphabet[random() % alphabet.size()]; break;
                case 1: text.erase(at, 1); break;
                default: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
            }
        }
        // ours is true when no error is found; strict is true when nlohmann accepts the text.
        const bool ours = !find_syntax_error(text);
        const bool strict = nlohmann::json::accept(text);
        if (ours && !strict) {
            // A number beyond a double's range is still valid syntax.
            EXPECT_THROW(nlohmann::json::parse(text).is_null(), nlohmann::json::out_of_range) << text;
        } else {
            EXPECT_EQ(ours, strict) << text;
        }
    }
}

TEST(JsonSyntax, ExtentsOfStringsAndContainers) {
    using platform::json::container_length;
    using platform::json::string_length;
    // string_length counts the leading string with both quotes, or returns 0 when it never closes;
    // in "a\\\"b" an escaped backslash is followed by an escaped quote, giving 8.
    const struct {
        std::string text;
        std::size_t string;
    } strings[] = {
        {R"("abc" rest)", 5}, {R"("a\"b")", 6}, {R"("a\\")", 5},       {R"("a\\\"b" ")", 8},
        {R"("")", 2},         {R"("abc)", 0},   {R"("ends in \")", 0},
    };
    for (const auto& c : strings) EXPECT_EQ(string_length(c.text), c.string) << c.text;
    // container_length skips brackets inside strings: in the first text "]}" is string content, so
    // the object ends at byte 25, while {"a": "}" never closes and gives 0.
    const struct {
        std::string text;
        std::size_t container;
    } containers[] = {
        {R"({"a": [1, "]}"], "b": {}}, "c")", 25}, {"[[]]x", 4}, {"{}", 2}, {R"({"a": "}")", 0}, {"[[]", 0},
    };
    for (const auto& c : containers) EXPECT_EQ(container_length(c.text), c.container) << c.text;
}

}  // namespace

}  // namespace unit_platform_json_syntax_test
