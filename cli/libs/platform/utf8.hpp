#pragma once
// UTF-8 checks and lossy conversion of byte strings.

#include <string>
#include <string_view>

namespace platform::utf8 {

// True when the bytes are well-formed UTF-8.
bool is_valid(std::string_view bytes);
// The bytes with every ill-formed sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);
// The characters (Unicode scalar values) of the bytes, each ill-formed sequence
// read as one U+FFFD, as lossy() does.
std::u32string decode(std::string_view bytes);

}  // namespace platform::utf8
