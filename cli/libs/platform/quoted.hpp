#pragma once
// Texts shown quoted in messages, the way a debugger shows strings: in double
// quotes, with quotes, backslashes and control characters escaped.

#include <string>
#include <string_view>
#include <vector>

namespace platform::quoted {

// "a\"b" for a"b; \n \r \t \0 by name, other control characters as \u{1b}.
std::string quote(std::string_view text);

// ["a", "b"]: each entry quoted, separated by a comma and a blank; [] when empty.
std::string list(const std::vector<std::string>& items);

}  // namespace platform::quoted
