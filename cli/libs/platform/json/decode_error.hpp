#pragma once
// The error of the JSON reader: what went wrong and where. Every failure of
// decoding carries the line and column of the value it is about.

#include "platform/error.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace platform::json {

struct DecodeError {
    std::string message;
    // 1-based; line 0 means that the position is unknown.
    std::size_t line = 0;
    std::size_t column = 0;

    // "{message} at line {line} column {column}", or the message alone when the line is 0.
    std::string text() const;
    // Error("{message as a quoted literal}", line: L, column: C)
    std::string debug() const;

    operator platform::Error() const { return platform::Error(text()); }

    friend bool operator==(const DecodeError&, const DecodeError&) = default;
};

using DecodeStatus = std::expected<void, DecodeError>;
template <class T>
using DecodeResult = std::expected<T, DecodeError>;

// A message whose position is the byte at `offset` of `text` (the end of the
// text when offset is its size). Lines count line feeds; columns count
// characters, so a column matches what an editor shows.
DecodeError error_at(std::string_view text, std::size_t offset, std::string message);

// The text as a double-quoted literal with escapes, as messages show strings.
// Call it by its whole name: for a string argument, lookup prefers std::quoted
// wherever <iomanip> is in sight.
std::string quoted(std::string_view text);

}  // namespace platform::json
