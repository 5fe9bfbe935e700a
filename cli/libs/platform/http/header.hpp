#pragma once
// Header lists and the checks on header names and values before they go on the
// wire: a control character in a value (a line feed above all) would let it end
// the header early and smuggle in another one.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

// Name and value pairs in the order they were given or received; a name may repeat.
using Headers = std::vector<std::pair<std::string, std::string>>;

// The value of the first header of that name, compared without regard to case.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

// False when the value holds a control character other than tab
// (bytes 0 to 8, 10 to 31 and 127). Bytes of 128 and above are allowed.
bool is_valid_header_value(std::string_view value);
// True when the name is a non-empty token (letters, digits and !#$%&'*+-.^_`|~).
bool is_valid_header_name(std::string_view name);

// The text without the spaces, tabs, carriage returns and line feeds at either
// end: what surrounds a received header line's name and value, and a parameter of it.
std::string_view trim_blanks(std::string_view text);

}  // namespace platform::http
