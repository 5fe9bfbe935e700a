#include "platform/term_control_escape.hpp"

#include <cstdint>
#include <iterator>

#include <fmt/format.h>

#include "platform/term_style.hpp"
#include "platform/utf8.hpp"

namespace platform::term {
namespace {

bool is_control(char32_t cp) { return (cp < 0x20 && cp != '\n' && cp != '\t') || (cp >= 0x7F && cp < 0xA0); }

// False for most text, which is then written as it is without a second look.
bool may_hold_control(std::string_view text) {
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 && ch != '\n' && ch != '\t') return true;
        if (byte == 0x7F || byte == 0xC2) return true;  // DEL, or the lead byte of a C1 control
    }
    return false;
}

}  // namespace

std::string escape_controls(std::string_view text, bool keep_styles) {
    // Ill-formed input is first made well-formed, so that the loop below can decode every
    // character.
    if (!utf8::is_valid(text)) return escape_controls(utf8::lossy(text), keep_styles);
    // Most text has no candidate byte and is returned as it is, without the character walk.
    if (!may_hold_control(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    size_t i = 0;
    while (i < text.size()) {
        if (keep_styles) {
            if (const size_t style = style_escape_length(text, i); style > 0) {
                out.append(text.substr(i, style));
                i += style;
                continue;
            }
        }
        const size_t length = utf8::char_length(text, i);
        const char32_t cp = utf8::decode_at(text, i);
        if (is_control(cp)) {
            fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<uint32_t>(cp));
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

}  // namespace platform::term
