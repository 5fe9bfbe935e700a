#include "platform/unicode.hpp"

#include <locale.h>
#include <wctype.h>

#include "platform/utf8.hpp"

namespace platform::unicode {
namespace {

// The C library's case tables for Unicode, from the built-in C.UTF-8 locale;
// used through the *_l calls, so the process locale is never changed.
locale_t unicode_ctype() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

char32_t simple_lower(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    const locale_t locale = unicode_ctype();
    if (locale == static_cast<locale_t>(nullptr)) return c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

bool is_cased(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const locale_t locale = unicode_ctype();
    if (locale == static_cast<locale_t>(nullptr)) return false;
    const auto w = static_cast<wint_t>(c);
    return iswupper_l(w, locale) != 0 || iswlower_l(w, locale) != 0 || towlower_l(w, locale) != w ||
           towupper_l(w, locale) != w;
}

// Characters that a word may hold without breaking it for the sigma rule:
// apostrophes, word-internal punctuation, combining marks, modifier letters
// and invisible format characters.
bool is_case_ignorable(char32_t c) {
    switch (c) {
        case U'\'': case U'.': case U':': case U'^': case U'`': case 0x00A8: case 0x00AD: case 0x00AF:
        case 0x00B4: case 0x00B7: case 0x00B8: case 0x2018: case 0x2019: case 0x2024: case 0x2027:
        case 0xFEFF:
            return true;
        default: break;
    }
    return (c >= 0x02B0 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2064) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xFE20 && c <= 0xFE2F);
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

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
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
            append_utf8(out, ends_word(chars, i) ? 0x03C2 : 0x03C3);
        } else {
            append_utf8(out, simple_lower(c));
        }
    }
    return out;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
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
