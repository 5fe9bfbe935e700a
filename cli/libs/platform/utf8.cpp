#include "platform/utf8.hpp"

#include <simdjson.h>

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

}  // namespace

size_t sequence_length(std::string_view s, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b0 = byte(i);
    if (b0 < 0x80) return 1;
    size_t len;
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
        return 0;
    }
    if (i + len > s.size()) return 0;
    const uint8_t b1 = byte(i + 1);
    if (b1 < lo || b1 > hi) return 0;
    for (size_t k = 2; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    return len;
}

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
