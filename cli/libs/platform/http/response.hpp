#pragma once
// An HTTP answer: status, headers and body, and the body read as text.

#include <optional>
#include <string>
#include <string_view>

#include "platform/http/error.hpp"
#include "platform/http/header.hpp"

namespace platform::http {

// Status codes as people read them.

// The standard reason phrase of a status code ("Unauthorized" for 401),
// or "<unknown status code>" for a code without one.
std::string_view reason_phrase(int code);
// The code, a blank and its reason phrase: "401 Unauthorized".
std::string status_text(int code);
// True for 200 to 299.
constexpr bool is_success(int code) { return code >= 200 && code <= 299; }

struct Response {
    int status = 0;
    // The final answer's headers (those of followed redirects are dropped).
    Headers headers;
    // The body as received, content encoding (gzip) already undone.
    std::string body;
    // Set when the answer arrived but its body could not be read whole; the
    // body above is then incomplete and must not be used.
    std::optional<RequestError> body_error;
};

// The whole body, or the error that cut it short.
RequestResult<std::string_view> body_bytes(const Response& response);

// The whole body as UTF-8 text, decoded by the charset of the Content-Type
// header (UTF-8 when none is given or the charset is unknown). The labels
// "iso-8859-1", "latin1", "us-ascii" and their aliases decode as windows-1252,
// as web clients do. A UTF-8 byte-order mark wins over the label and is
// dropped. Undecodable bytes become U+FFFD.
RequestResult<std::string> body_text(const Response& response);

// The text decoding of body_text on its own, for a given Content-Type value.
std::string decode_text(std::string_view bytes, std::string_view content_type);

}  // namespace platform::http
