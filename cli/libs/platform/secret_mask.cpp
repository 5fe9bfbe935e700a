#include "platform/secret_mask.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/utf8.hpp"

namespace platform {
namespace {

// What reading past the end of the text gives: no character at all.
constexpr char32_t kEnd = 0xFFFFFFFF;

int hex_value(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
    return -1;
}

char32_t read_char(std::string_view text, size_t& pos, int rounds);

// Four hex digits as they read after `rounds` rounds of unescaping, or -1.
long read_hex4(std::string_view text, size_t& pos, int rounds) {
    long value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hex_value(read_char(text, pos, rounds));
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

// The character at `pos` as the text reads after `rounds` rounds of JSON
// string unescaping; `pos` moves past everything it was spelled with. A
// backslash that starts no valid escape stands for itself; a surrogate escape
// without its partner reads as the surrogate, which no secret holds.
char32_t read_char(std::string_view text, size_t& pos, int rounds) {
    if (pos >= text.size()) return kEnd;
    if (rounds == 0) {
        const char32_t c = utf8::decode_at(text, pos);
        pos += utf8::char_length(text, pos);
        return c;
    }
    const char32_t c = read_char(text, pos, rounds - 1);
    if (c != U'\\') return c;
    const size_t escape = pos;
    switch (read_char(text, pos, rounds - 1)) {
        case U'"': return U'"';
        case U'\\': return U'\\';
        case U'/': return U'/';
        case U'b': return U'\b';
        case U'f': return U'\f';
        case U'n': return U'\n';
        case U'r': return U'\r';
        case U't': return U'\t';
        case U'u': {
            const long unit = read_hex4(text, pos, rounds - 1);
            if (unit < 0) break;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                const size_t after_high = pos;
                if (read_char(text, pos, rounds - 1) == U'\\' && read_char(text, pos, rounds - 1) == U'u') {
                    const long low = read_hex4(text, pos, rounds - 1);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        return static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    }
                }
                pos = after_high;
            }
            return static_cast<char32_t>(unit);
        }
        default: break;
    }
    pos = escape;
    return U'\\';
}

// Where the rest of the characters (all but the first, read already up to
// `pos`) end when the text spells them after `rounds` rounds of unescaping.
std::optional<size_t> spelled_from(std::string_view text, size_t pos, std::u32string_view rest, int rounds) {
    for (const char32_t want : rest) {
        if (read_char(text, pos, rounds) != want) return std::nullopt;
    }
    return pos;
}

}  // namespace

SecretMask::SecretMask(const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) add(secret);
}

void SecretMask::add(std::string_view secret) {
    if (secret.empty()) return;
    const auto known = [&](std::string_view bytes) {
        return std::ranges::any_of(secrets_, [&](const Secret& s) { return s.bytes == bytes; });
    };
    if (!known(secret)) secrets_.push_back(Secret{std::string(secret), utf8::decode(secret)});
    // A writer of JSON sends ill-formed bytes as U+FFFD, and an echo holds them so.
    if (!utf8::is_valid(secret)) {
        std::string sent = utf8::lossy(secret);
        if (!known(sent)) secrets_.push_back(Secret{sent, utf8::decode(sent)});
    }
}

std::string SecretMask::apply(std::string_view text) const {
    if (secrets_.empty()) return std::string(text);
    // A stretch that spells a secret starts with a backslash or with the
    // secret's first byte; other places need no closer look.
    std::array<bool, 256> starts{};
    for (const Secret& s : secrets_) starts[static_cast<unsigned char>(s.bytes.front())] = true;
    const bool escaped = text.find('\\') != std::string_view::npos;

    std::string out;
    out.reserve(text.size());
    size_t copied = 0;        // text before this is in `out`
    size_t masked_begin = 0;  // the stretch being masked, when masked_end > masked_begin
    size_t masked_end = 0;
    const auto flush = [&] {
        if (masked_end <= masked_begin) return;
        out.append(text.substr(copied, masked_begin - copied));
        out += kMask;
        copied = masked_end;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!starts[byte] && byte != '\\') continue;
        size_t end = i;
        for (const Secret& s : secrets_) {
            if (text.substr(i).starts_with(s.bytes)) end = std::max(end, i + s.bytes.size());
        }
        for (int rounds = 1; escaped && rounds <= kMaxEscapeRounds; ++rounds) {
            size_t after_first = i;
            const char32_t first = read_char(text, after_first, rounds);
            for (const Secret& s : secrets_) {
                if (s.chars.front() != first) continue;
                const auto spelled = spelled_from(text, after_first, std::u32string_view(s.chars).substr(1), rounds);
                if (spelled) end = std::max(end, *spelled);
            }
        }
        if (end == i) continue;
        // Stretches that overlap are masked as one.
        if (i < masked_end) {
            masked_end = std::max(masked_end, end);
        } else {
            flush();
            masked_begin = i;
            masked_end = end;
        }
    }
    flush();
    out.append(text.substr(copied));
    return out;
}

}  // namespace platform
