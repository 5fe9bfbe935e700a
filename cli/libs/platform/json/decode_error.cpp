/*
 * Formats decode errors and places a message at a byte offset of the text. Lines count the line
 * feeds before the offset and columns count the UTF-8 lead bytes on its line, both starting at 1.
 */
#include "platform/json/decode_error.hpp"

#include <fmt/format.h>
#include <algorithm>

#include "platform/utf8.hpp"

namespace platform::json {

std::string DecodeError::text() const {
    if (line == 0) return message;
    return fmt::format("{} at line {} column {}", message, line, column);
}

std::string DecodeError::debug() const {
    return fmt::format("Error({}, line: {}, column: {})", platform::json::quoted(message), line, column);
}

// An offset past the end is clamped to the text's size, so it points at the end and never reads
// beyond it.
DecodeError error_at(std::string_view text, std::size_t offset, std::string message) {
    offset = std::min(offset, text.size());
    const std::string_view before = text.substr(0, offset);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t last_newline = before.rfind('\n');
    const std::string_view line_text =
        last_newline == std::string_view::npos ? before : before.substr(last_newline + 1);
    // UTF-8 continuation bytes do not start a character.
    const auto characters = std::count_if(line_text.begin(), line_text.end(),
                                          [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    // For the text "ab\né" with the offset at its end, there is one line feed, so the line is 2.
    // The last line holds the two bytes of é, and only the first counts, so the column is 1 + 1 =
    // 2.
    return DecodeError{std::move(message), line, static_cast<std::size_t>(characters) + 1};
}

std::string quoted(std::string_view text) { return quoted::quote(text); }

}  // namespace platform::json
