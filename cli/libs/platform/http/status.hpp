#pragma once
// Status codes as people read them.

#include <string>
#include <string_view>

namespace platform::http {

// The standard reason phrase of a status code ("Unauthorized" for 401),
// or "<unknown status code>" for a code without one.
std::string_view reason_phrase(int code);
// The code, a blank and its reason phrase: "401 Unauthorized".
std::string status_text(int code);
// True for 200 to 299.
constexpr bool is_success(int code) { return code >= 200 && code <= 299; }

}  // namespace platform::http
