/*
 * Measures an escape sequence from its ESC byte, and uses that measure to cut such sequences out
 * of text.
 */
#include "platform/term_escapes.hpp"

#include <algorithm>

namespace platform::term {

size_t escape_length(std::string_view text, size_t i) {
    size_t k = i + 1;
    if (k >= text.size()) return 1;
    if (text[k] == '[') {
        // CSI: parameters and intermediates up to a final byte in 0x40..0x7E.
        ++k;
        while (k < text.size() && !(text[k] >= 0x40 && text[k] <= 0x7E)) ++k;
        // For "\x1b[31m" at i = 0 the scan stops on 'm' at index 4, which gives 5. With no final
        // byte, the sequence takes the rest of the text.
        return std::min(k + 1, text.size()) - i;
    }
    if (text[k] == ']') {
        // OSC: up to BEL or ESC '\'.
        ++k;
        while (k < text.size() && text[k] != '\a' && !(text[k] == '\x1b' && k + 1 < text.size() && text[k + 1] == '\\')) ++k;
        if (k < text.size()) k += text[k] == '\a' ? 1 : 2;
        return std::min(k, text.size()) - i;
    }
    // Any other ESC takes itself and the byte after it, so "\x1b7" counts as 2.
    return 2;
}

std::string strip_escapes(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t escape = text.find('\x1b', i);
        if (escape == std::string_view::npos) {
            plain.append(text.substr(i));
            break;
        }
        plain.append(text.substr(i, escape - i));
        i = escape + escape_length(text, escape);
    }
    return plain;
}

}  // namespace platform::term
