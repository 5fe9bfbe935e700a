/*
 * Checks the response helpers: decode_text turning body bytes into UTF-8 text according to the
 * charset parameter of a Content-Type value, body_bytes and body_text refusing the body once
 * body_error is set, and the fixed wording of RequestError messages. The table shows that charset
 * names match case-insensitively, may be quoted, may have blanks around "=", and may be followed
 * by other parameters. A missing or unknown charset falls back to UTF-8, with an invalid sequence
 * replaced rather than failing.
 */
#include "platform/http/response.hpp"

#include <gtest/gtest.h>

namespace unit_platform_http_response_test {

namespace {

using platform::http::decode_text;

TEST(HttpResponse, TextIsDecodedByCharset) {
    struct Case {
        std::string content_type;
        std::string bytes;
        std::string text;
    };
    // Worked example: us-ascii is read like Latin-1 here, so byte 0xE9 becomes the two bytes C3 A9
    // instead of being rejected.
    const Case cases[] = {
        {"", "plain \xE2\x9C\x85", "plain \xE2\x9C\x85"},
        {"application/json", "bad \xC3 end", "bad \xEF\xBF\xBD end"},
        {"text/plain; charset=UTF-8", "\xF0\x9F\x8E\x89", "\xF0\x9F\x8E\x89"},
        {"text/plain; charset=iso-8859-1", "caf\xE9 \xFF", "caf\xC3\xA9 \xC3\xBF"},
        {"text/plain; charset=\"Latin1\"; format=flowed", "\xE9", "\xC3\xA9"},
        {"text/plain ; CHARSET = us-ascii", "a\xE9", "a\xC3\xA9"},
        // The labels of Latin-1 mean windows-1252, which differs from it in 0x80..0x9F.
        {"text/plain; charset=windows-1252", "\x80\x96\x81", "\xE2\x82\xAC\xE2\x80\x93\xC2\x81"},
        {"text/plain; charset=unknown-thing", "ok \xC3\xA9", "ok \xC3\xA9"},
        // A byte-order mark wins over the label and is dropped.
        {"text/plain; charset=latin1", "\xEF\xBB\xBF\xC3\xA9", "\xC3\xA9"},
        {"text/plain; format=flowed", "x", "x"},
    };
    // The content type is streamed on failure because it is the column that picks the decoding
    // path.
    for (const auto& c : cases) EXPECT_EQ(decode_text(c.bytes, c.content_type), c.text) << c.content_type;
}

// Once body_error is set, body_text fails with the error kind's generic text, and the cause
// "connection reset" is not part of that text.
TEST(HttpResponse, BodyErrorHidesTheBody) {
    platform::http::Response response{200, {}, "partial", std::nullopt};
    EXPECT_EQ(platform::http::body_bytes(response).value(), "partial");
    response.body_error = platform::http::RequestError(platform::http::ErrorKind::body, {}, "connection reset");
    ASSERT_FALSE(platform::http::body_text(response));
    EXPECT_EQ(platform::http::body_text(response).error().text(), "request or response body error");
}

// The third constructor argument, the cause, never appears in the text. An empty URL drops the
// "for url (...)" suffix, as the two decode rows show, and to_error must keep the same text as its
// outermost message.
TEST(HttpResponse, ErrorTextIsKindAndKnownUrl) {
    using platform::http::ErrorKind;
    using platform::http::RequestError;
    struct Case {
        ErrorKind kind;
        std::string url;
        std::string text;
    };
    const Case cases[] = {
        {ErrorKind::builder, "", "builder error"},
        {ErrorKind::request, "https://h/api", "error sending request for url (https://h/api)"},
        {ErrorKind::redirect, "http://h/", "error following redirect for url (http://h/)"},
        {ErrorKind::body, "", "request or response body error"},
        {ErrorKind::decode, "", "error decoding response body"},
        {ErrorKind::decode, "http://h/x", "error decoding response body for url (http://h/x)"},
    };
    for (const auto& c : cases) {
        const RequestError error(c.kind, c.url, "the cause, never shown");
        EXPECT_EQ(error.text(), c.text);
        EXPECT_EQ(error.to_error().outermost(), c.text);
    }
}

}  // namespace

}  // namespace unit_platform_http_response_test
