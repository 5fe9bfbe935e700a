#pragma once
// Unicode rules on UTF-8 text that the C++ library leaves to the locale:
// lower-casing, case folding for comparing text without regard to case in
// any script, and white space.

#include <string>
#include <string_view>

namespace platform::unicode {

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
