/*
 * Looks up headers, checks header names and values byte by byte, and trims blanks; all of it works
 * on views and allocates nothing.
 */
#include "platform/http/header.hpp"

#include <algorithm>

#include "platform/utf8.hpp"

namespace platform::http {
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
    // A linear scan, so with a repeated name the earliest entry wins; the returned view points
    // into headers and is valid only while they are.
    for (const auto& [key, value] : headers) {
        if (ascii::equal_ignoring_case(key, name)) return value;
    }
    return std::nullopt;
}

bool is_valid_header_value(std::string_view value) {
    return std::ranges::none_of(value, [](char ch) {
        const auto byte = static_cast<unsigned char>(ch);
        // Tab is the one control byte let through, and DEL counts as control, so a value holding a
        // line feed or byte 127 fails.
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

bool is_valid_header_name(std::string_view name) {
    constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !name.empty() && std::ranges::all_of(name, [&](char ch) {
        return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
               extra.find(ch) != std::string_view::npos;
    });
}

std::string_view trim_blanks(std::string_view text) {
    // The result is a narrower view of the same text; an all-blank input gives an empty view.
    const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace platform::http
