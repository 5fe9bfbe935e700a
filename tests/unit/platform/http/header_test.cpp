/*
 * Table-driven checks of the HTTP header helpers: which header values and names are accepted,
 * case-insensitive lookup in a Headers list, and trimming of the blanks around a value. Each row
 * pairs an input with its expected verdict, and the input is printed on failure so escaped bytes
 * show up readably.
 */
#include "platform/http/header.hpp"

#include <gtest/gtest.h>

namespace unit_platform_http_header_test {

namespace {

using namespace std::string_view_literals;

TEST(HttpHeader, ValueMayHoldNoControlCharacterButTab) {
    struct Case {
        std::string_view value;
        bool valid;
    };
    // The NUL row needs the sv literal, because a plain literal converted to string_view would
    // stop at the NUL and test the valid empty value instead; bytes 0x80 and above, space and
    // tilde pass while other controls fail.
    const Case cases[] = {
        {"Bearer abc123", true}, {"", true},      {"a\tb", true},  {"caf\xC3\xA9 \x80\xFF", true},
        {"a\nb", false},         {"a\r", false},  {"\0"sv, false}, {"\x08", false},
        {"\x0B", false},         {"\x1F", false}, {"\x7F", false}, {" ~", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::http::is_valid_header_value(c.value), c.valid) << testing::PrintToString(c.value);
    }
}

// Empty names and names holding a space, colon or newline are rejected, while hyphen, underscore,
// dot and digits are allowed.
TEST(HttpHeader, NameMustBeAToken) {
    struct Case {
        std::string_view name;
        bool valid;
    };
    const Case cases[] = {
        {"Authorization", true}, {"X-Request_ID.1", true}, {"", false},
        {"Bad Name", false},     {"a:b", false},           {"a\nb", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::http::is_valid_header_name(c.name), c.valid) << testing::PrintToString(c.name);
    }
}

// Set-Cookie appears twice in different case, and the lookup must return the earlier "a", not "b".
TEST(HttpHeader, FindIgnoresCaseAndTakesTheFirst) {
    const platform::http::Headers headers = {{"Set-Cookie", "a"}, {"content-type", "text/plain"}, {"SET-COOKIE", "b"}};
    EXPECT_EQ(platform::http::find_header(headers, "Content-Type"), "text/plain");
    EXPECT_EQ(platform::http::find_header(headers, "set-cookie"), "a");
    EXPECT_EQ(platform::http::find_header(headers, "Accept"), std::nullopt);
}

// Only space, tab, CR and LF count as blanks: vertical tab and form feed survive, and spaces
// inside the value, as around "=", are kept.
TEST(HttpHeader, BlanksAreTrimmedAtTheEndsOnly) {
    EXPECT_EQ(platform::http::trim_blanks(" \t text/plain; charset = utf-8 \r\n"), "text/plain; charset = utf-8");
    EXPECT_EQ(platform::http::trim_blanks("\r\n"), "");
    EXPECT_EQ(platform::http::trim_blanks("\vvalue\f"), "\vvalue\f");
}

}  // namespace

}  // namespace unit_platform_http_header_test
