/*
 * Checks that status_text renders a code as the number, a space and its reason phrase, and that
 * codes with no known phrase get a fixed placeholder instead, even when they fall inside the 2xx
 * and 5xx ranges.
 */
#include "platform/http/response.hpp"

#include <gtest/gtest.h>

namespace unit_platform_http_status_test {

namespace {

TEST(HttpStatus, TextIsCodeAndReasonPhrase) {
    struct Case {
        int code;
        std::string text;
    };
    const Case cases[] = {
        {200, "200 OK"},
        {201, "201 Created"},
        {401, "401 Unauthorized"},
        {404, "404 Not Found"},
        {409, "409 Conflict"},
        {422, "422 Unprocessable Entity"},
        {429, "429 Too Many Requests"},
        {500, "500 Internal Server Error"},
        {502, "502 Bad Gateway"},
        {299, "299 <unknown status code>"},
        {599, "599 <unknown status code>"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::http::status_text(c.code), c.text);
}

}  // namespace

}  // namespace unit_platform_http_status_test
