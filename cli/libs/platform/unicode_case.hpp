#pragma once
// Unicode lower-casing of UTF-8 text, for comparing words without regard to
// case (ASCII and every other script).

#include <string>
#include <string_view>

namespace platform::unicode {

// The text lower-cased by the Unicode case mappings: each character by its
// simple mapping, and the two context rules that English-centric code often
// misses: capital I with dot above becomes "i" followed by a combining dot,
// and a capital sigma that ends a word becomes the final sigma "ς". Ill-formed
// UTF-8 sequences become U+FFFD.
std::string to_lower(std::string_view text);

}  // namespace platform::unicode
