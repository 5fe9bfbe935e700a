#include "platform/utf8.hpp"

#include <fmt/format.h>
#include <simdjson.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstdint>

namespace platform::utf8 {

namespace {

// How many bytes form the longest prefix of an ill-formed sequence (replaced by one U+FFFD).
size_t invalid_length(std::string_view s, size_t i) {
    size_t k = i + 1;
    while (k < s.size() && k - i < 3 && (static_cast<uint8_t>(s[k]) & 0xC0) == 0x80 &&
           static_cast<uint8_t>(s[i]) >= 0xC2) {
        ++k;
    }
    return k - i;
}

// How far the bytes at `i` follow the pattern of one well-formed sequence:
// `matched` bytes fit (0 when no sequence starts with the first byte) of the
// `needed` that the first byte announces.
struct SequencePrefix {
    size_t matched;
    size_t needed;
};

SequencePrefix match_sequence(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b0 = byte(i);
    if (b0 < 0x80) return {1, 1};
    size_t len;
    // The second byte's range excludes overlong forms, surrogates and values past U+10FFFF.
    uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        len = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {0, 1};
    }
    if (i + 1 >= s.size() || byte(i + 1) < lo || byte(i + 1) > hi) return {1, len};
    size_t k = 2;
    while (k < len && i + k < s.size() && (byte(i + k) & 0xC0) == 0x80) ++k;
    return {k, len};
}

}  // namespace

size_t sequence_length(std::string_view s, size_t i) {
    const SequencePrefix prefix = match_sequence(s, i);
    return prefix.matched == prefix.needed ? prefix.needed : 0;
}

size_t ill_formed_length(std::string_view s, size_t i) { return std::max<size_t>(1, match_sequence(s, i).matched); }

bool is_valid(std::string_view bytes) {
    // Short texts, most of them ASCII, pass through here by the thousand:
    // those are settled without a call into the validator.
    if (bytes.size() <= 64) {
        bool ascii = true;
        for (const char c : bytes) ascii &= static_cast<unsigned char>(c) < 0x80;
        if (ascii) return true;
    }
    // Whole files (catalogs of hundreds of megabytes) pass through here:
    // simdjson's validator checks many bytes per step, by the same rules.
    return simdjson::validate_utf8(bytes.data(), bytes.size());
}

std::string lossy(std::string_view bytes) {
    if (is_valid(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t len = sequence_length(bytes, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            i += invalid_length(bytes, i);
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::u32string decode(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<uint8_t>(bytes[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        const size_t len = sequence_length(bytes, i);
        if (len == 0) {
            out.push_back(U'\uFFFD');
            i += invalid_length(bytes, i);
            continue;
        }
        // The lead byte keeps 7 - len payload bits; each continuation byte six.
        char32_t c = b0 & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<uint8_t>(bytes[i + k]) & 0x3F);
        out.push_back(c);
        i += len;
    }
    return out;
}

void append(std::string& out, char32_t code_point) {
    utf8proc_uint8_t bytes[4];
    const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(code_point), bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

size_t char_length(std::string_view bytes, size_t i) {
    const size_t len = sequence_length(bytes, i);
    return len == 0 ? 1 : len;
}

char32_t decode_at(std::string_view bytes, size_t i) {
    const size_t len = sequence_length(bytes, i);
    const auto byte = [&](size_t k) { return static_cast<char32_t>(static_cast<uint8_t>(bytes[i + k])); };
    switch (len) {
        case 1: return byte(0);
        case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        case 4: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        default: return 0xFFFD;
    }
}

size_t previous_char_start(std::string_view bytes, size_t i) {
    // Step back over at most three continuation bytes, then check that the
    // sequence found really ends at i; otherwise the last byte stands alone.
    size_t start = i - 1;
    while (start > 0 && i - start < 4 && (static_cast<uint8_t>(bytes[start]) & 0xC0) == 0x80) --start;
    if (sequence_length(bytes, start) == i - start) return start;
    return i - 1;
}

size_t char_count(std::string_view bytes) {
    size_t count = 0;
    for (size_t i = 0; i < bytes.size(); i += char_length(bytes, i)) ++count;
    return count;
}

}  // namespace platform::utf8

namespace platform::quoted {

std::string quote(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        // C1 controls (U+0080 to U+009F) are two bytes in UTF-8: C2 80 to C2 9F.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                out += fmt::format("\\u{{{:x}}}", next);
                ++i;
                continue;
            }
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", byte);
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += quote(items[i]);
    }
    out += "]";
    return out;
}

}  // namespace platform::quoted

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
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT: return true;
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
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_ME:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_SK: return true;
        default: break;
    }
    switch (c) {
        case U'\'':
        case U'.':
        case U':':
        case 0x00B7:
        case 0x0387:
        case 0x055F:
        case 0x05F4:
        case 0x2018:
        case 0x2019:
        case 0x2024:
        case 0x2027:
        case 0xFE13:
        case 0xFE52:
        case 0xFE55:
        case 0xFF07:
        case 0xFF0E:
        case 0xFF1A: return true;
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
        const utf8proc_ssize_t n =
            utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), folded, 4, UTF8PROC_CASEFOLD, &boundclass);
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
        case UTF8PROC_CATEGORY_ZS:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP: return true;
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

namespace platform::ascii {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace platform::ascii
