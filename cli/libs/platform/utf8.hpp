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

// Appends the UTF-8 form of a Unicode scalar value.
void append(std::string& out, char32_t code_point);

// Length of the well-formed sequence that starts at `i` (i < bytes.size()),
// or 0 when it is ill-formed.
size_t sequence_length(std::string_view bytes, size_t i);
// Length of the ill-formed bytes at `i` (where sequence_length is 0) that
// one U+FFFD replaces by the Unicode recommended practice: the longest start
// of a well-formed sequence found there, or else the one byte.
size_t ill_formed_length(std::string_view bytes, size_t i);

// Stepping through text one character at a time. An ill-formed byte counts
// as a character of its own, so stepping always moves forward.
// Length in bytes of the character that starts at `i` (i < bytes.size()).
size_t char_length(std::string_view bytes, size_t i);
// The code point of the character that starts at `i`; U+FFFD when ill-formed.
char32_t decode_at(std::string_view bytes, size_t i);
// Start of the character that ends just before `i` (0 < i <= bytes.size()).
size_t previous_char_start(std::string_view bytes, size_t i);
// Number of characters in the text.
size_t char_count(std::string_view bytes);

}  // namespace platform::utf8
