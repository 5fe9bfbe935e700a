#include "platform/utf8.hpp"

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
    if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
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
        case 4:
            return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
                   (byte(3) & 0x3F);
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
