#pragma once
// Escape sequences inside terminal text (styles, cursor moves): where one
// ends, and the text without them.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::term {

// Length of the escape sequence that starts at text[i], which is ESC: a CSI
// sequence up to its final byte, an OSC string up to its terminator, else ESC
// and the byte after it. An unfinished sequence runs to the end of the text.
size_t escape_length(std::string_view text, size_t i);

// The text as a terminal without colour would show it: escape sequences left out.
std::string strip_escapes(std::string_view text);

}  // namespace platform::term
