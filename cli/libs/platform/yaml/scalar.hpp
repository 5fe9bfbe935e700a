#pragma once
// What a plain scalar means: how the reader classifies one (YAML 1.2 core
// schema) and whether the writer may write a string as one.

#include <cstddef>
#include <string_view>

namespace platform::yaml {

enum class PlainKind { null, boolean, integer, floating, string };

// The type a plain scalar of this text has under the YAML 1.2 core schema.
PlainKind resolve_plain(std::string_view text);

// True when the text can stand as a plain scalar in block context at all:
// not empty, one line, no leading or trailing blank, only printable
// characters, no indicator that would end or change it.
bool plain_syntax_allows(std::string_view text);

// True when a plain scalar of this text reads back as this same string in
// any reader: plain_syntax_allows, and no YAML 1.1 or 1.2 schema takes it for
// a null, boolean, number, timestamp, merge key or value key.
bool plain_reads_as_string(std::string_view text);

namespace detail {
// The character at text[i] of valid UTF-8; moves i past it.
char32_t next_code_point(std::string_view text, std::size_t& i);
}  // namespace detail

}  // namespace platform::yaml
