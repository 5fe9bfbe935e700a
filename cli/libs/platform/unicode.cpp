#include "platform/unicode.hpp"

#include <utf8proc.h>

#include "platform/utf8.hpp"

namespace platform::unicode {
namespace {

utf8proc_category_t category(char32_t c) { return utf8proc_category(static_cast<utf8proc_int32_t>(c)); }

char32_t simple_lower(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

// Letters with case: the upper, lower and title case categories, and any
// other character that has a case mapping (circled letters, Roman numerals).
bool is_cased(char32_t c) {
    switch (category(c)) {
        case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT: return true;
        default: break;
    }
    const auto cp = static_cast<utf8proc_int32_t>(c);
    return utf8proc_tolower(cp) != cp || utf8proc_toupper(cp) != cp;
}

// Characters that a word may hold without breaking it for the sigma rule:
// marks, invisible format characters, modifier letters and symbols, and the
// apostrophes and word-internal punctuation of the word-break rules.
bool is_case_ignorable(char32_t c) {
    switch (category(c)) {
        case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_ME: case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_SK:
            return true;
        default: break;
    }
    switch (c) {
        case U'\'': case U'.': case U':': case 0x00B7: case 0x0387: case 0x055F: case 0x05F4: case 0x2018:
        case 0x2019: case 0x2024: case 0x2027: case 0xFE13: case 0xFE52: case 0xFE55: case 0xFF07: case 0xFF0E:
        case 0xFF1A:
            return true;
        default: return false;
    }
}

// Final_Sigma: a cased letter comes before (case-ignorable ones skipped) and
// none comes after.
bool ends_word(const std::u32string& chars, std::size_t i) {
    bool cased_before = false;
    for (std::size_t k = i; k-- > 0;) {
        if (is_case_ignorable(chars[k])) continue;
        cased_before = is_cased(chars[k]);
        break;
    }
    if (!cased_before) return false;
    for (std::size_t k = i + 1; k < chars.size(); ++k) {
        if (is_case_ignorable(chars[k])) continue;
        return !is_cased(chars[k]);
    }
    return true;
}

}  // namespace

std::string to_lower(std::string_view text) {
    const std::u32string chars = utf8::decode(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (c == 0x0130) {
            out += "i\xCC\x87";  // U+0069 U+0307
        } else if (c == 0x03A3) {
            utf8::append(out, ends_word(chars, i) ? 0x03C2 : 0x03C3);
        } else {
            utf8::append(out, simple_lower(c));
        }
    }
    return out;
}

std::string fold_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One character folds to at most three.
    utf8proc_int32_t folded[4];
    for (const char32_t c : utf8::decode(text)) {
        if (c < 0x80) {
            out += static_cast<char>((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c);
            continue;
        }
        int boundclass = 0;
        const utf8proc_ssize_t n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), folded, 4,
                                                           UTF8PROC_CASEFOLD, &boundclass);
        if (n < 0 || n > 4) {
            utf8::append(out, c);
            continue;
        }
        for (utf8proc_ssize_t k = 0; k < n; ++k) utf8::append(out, static_cast<char32_t>(folded[k]));
    }
    return out;
}

bool is_white_space(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    // The White_Space property is the space and line and paragraph separator
    // categories plus these controls.
    if (c == 0x85) return true;
    switch (category(c)) {
        case UTF8PROC_CATEGORY_ZS: case UTF8PROC_CATEGORY_ZL: case UTF8PROC_CATEGORY_ZP: return true;
        default: return false;
    }
}

std::string_view trim_white_space(std::string_view text) {
    // An ill-formed byte decodes as U+FFFD, which is not white space.
    while (!text.empty() && is_white_space(utf8::decode_at(text, 0))) {
        text.remove_prefix(utf8::char_length(text, 0));
    }
    while (!text.empty()) {
        const std::size_t last = utf8::previous_char_start(text, text.size());
        if (!is_white_space(utf8::decode_at(text, last))) break;
        text.remove_suffix(text.size() - last);
    }
    return text;
}

}  // namespace platform::unicode
