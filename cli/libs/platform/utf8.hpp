#pragma once
// UTF-8 text as the program handles it: checks and conversion, texts quoted
// for messages, and the Unicode rules the C++ library leaves to the locale.

#include <string>
#include <string_view>
#include <vector>

namespace platform::utf8 {

// UTF-8 checks and lossy conversion of byte strings.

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

namespace platform::quoted {

// Texts shown quoted in messages, the way a debugger shows strings: in double
// quotes, with quotes, backslashes and control characters escaped.

// "a\"b" for a"b; \n \r \t \0 by name, other control characters as \u{1b}.
std::string quote(std::string_view text);

// ["a", "b"]: each entry quoted, separated by a comma and a blank; [] when empty.
std::string list(const std::vector<std::string>& items);

}  // namespace platform::quoted

namespace platform::unicode {

// Unicode rules on UTF-8 text that the C++ library leaves to the locale:
// lower-casing, case folding for comparing text without regard to case in
// any script, and white space.

// The text lower-cased by the Unicode case mappings: each character by its
// simple mapping, and the two context rules that English-centric code often
// misses: capital I with dot above becomes "i" followed by a combining dot,
// and a capital sigma that ends a word becomes the final sigma "ς". Ill-formed
// UTF-8 sequences become U+FFFD.
std::string to_lower(std::string_view text);

// The text case-folded by the full Unicode case folding, so that two texts
// that differ only in case fold to the same text ("Straße", "STRASSE" and
// "strasse" all give "strasse"; "ΟΔΟΣ" and "οδος" both give "οδοσ"). For
// comparing and searching, not for showing. Ill-formed UTF-8 sequences become
// U+FFFD.
std::string fold_case(std::string_view text);

// True for the characters of the Unicode White_Space property.
bool is_white_space(char32_t c);

// The text without white space at either end. Ill-formed bytes are not white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace platform::unicode

namespace platform::ascii {

// Case for ASCII words alone (protocol names, keywords, answers such as
// "yes"): A to Z lower-cased, every other byte as it is.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string lower(std::string_view text);
bool equal_ignoring_case(std::string_view a, std::string_view b);

}  // namespace platform::ascii
