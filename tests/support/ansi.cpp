/*
 * Strips escape sequences in one pass over the bytes. It drops CR, copies plain bytes and skips
 * from each ESC. A CSI ends at the first byte in 0x40–0x7E, so "\x1b[31m" is skipped up to the
 * 'm'. An OSC ends at BEL or at ESC \. Any other ESC takes one following byte.
 */
#include "support/ansi.hpp"

namespace test_support {

std::string strip_ansi(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r') {
            ++i;
            continue;
        }
        if (c != '\x1b') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) break;
        const char kind = text[i + 1];
        size_t k = i + 2;
        if (kind == '[') {
            while (k < text.size() && !(text[k] >= 0x40 && text[k] <= 0x7E)) ++k;
            i = k + 1;
        } else if (kind == ']') {
            while (k < text.size() && text[k] != '\a' &&
                   !(text[k] == '\x1b' && k + 1 < text.size() && text[k + 1] == '\\'))
                ++k;
            // At a BEL, the skip goes one past it. At ESC \, or past the end, it goes two past k,
            // which ends the loop.
            i = k < text.size() && text[k] == '\a' ? k + 1 : k + 2;
        } else {
            i += 2;
        }
    }
    return out;
}

}  // namespace test_support
