#include "platform/term/keys.hpp"

#include <algorithm>

#include "platform/utf8.hpp"

namespace platform::term {
namespace {

DecodedKey key(KeyCode code, size_t length) { return {Key{code, {}}, length}; }

// The key of a complete CSI or SS3 sequence, from its parameters and final byte.
KeyCode sequence_key(std::string_view params, char final) {
    switch (final) {
        case 'A': return KeyCode::Up;
        case 'B': return KeyCode::Down;
        case 'C': return KeyCode::Right;
        case 'D': return KeyCode::Left;
        case 'H': return KeyCode::Home;
        case 'F': return KeyCode::End;
        case '~':
            if (params == "1" || params == "7") return KeyCode::Home;
            if (params == "4" || params == "8") return KeyCode::End;
            if (params == "3") return KeyCode::Delete;
            if (params == "5") return KeyCode::PageUp;
            if (params == "6") return KeyCode::PageDown;
            return KeyCode::Other;
        default: return KeyCode::Other;
    }
}

bool is_final_byte(char c) { return c >= 0x40 && c <= 0x7E; }

// ESC [ params final, as cursor and editing keys send it. A sequence broken
// by a byte that cannot be part of it ends before that byte, which is a key of
// its own.
std::optional<DecodedKey> decode_csi(std::string_view bytes, bool complete) {
    size_t i = 2;
    while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x3F) ++i;
    if (i >= bytes.size()) {
        if (complete) return key(KeyCode::Other, i);
        return std::nullopt;
    }
    if (!is_final_byte(bytes[i])) return key(KeyCode::Other, i);
    // Modifiers ("1;5A" for Ctrl-Up) do not change which key it is.
    std::string_view params = bytes.substr(2, i - 2);
    if (const size_t semicolon = params.find(';'); semicolon != std::string_view::npos) {
        params = params.substr(0, semicolon);
    }
    return key(sequence_key(params, bytes[i]), i + 1);
}

// ESC O final, as some terminals send the arrows.
std::optional<DecodedKey> decode_ss3(std::string_view bytes, bool complete) {
    if (bytes.size() < 3) {
        if (complete) return key(KeyCode::Other, 2);
        return std::nullopt;
    }
    if (!is_final_byte(bytes[2])) return key(KeyCode::Other, 2);
    return key(sequence_key({}, bytes[2]), 3);
}

// A control string (ESC ] for OSC, ESC P, ESC X, ESC ^ or ESC _) up to its
// end, ESC \ or, after ESC ], BEL: pasted text may carry one. CAN and SUB
// cancel it; any other control character (Enter, say) ends it early and is a
// key of its own, so that an unfinished string cannot swallow the answer.
std::optional<DecodedKey> decode_control_string(std::string_view bytes, bool complete) {
    const bool bel_ends = bytes[1] == ']';
    for (size_t i = 2; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x07 && bel_ends) return key(KeyCode::Other, i + 1);
        if (byte == 0x18 || byte == 0x1A) return key(KeyCode::Other, i + 1);
        if (byte == 0x1B) {
            if (i + 1 == bytes.size()) {
                if (complete) return key(KeyCode::Other, i);
                return std::nullopt;
            }
            return key(KeyCode::Other, bytes[i + 1] == '\\' ? i + 2 : i);
        }
        if (byte < 0x20) return key(KeyCode::Other, i);
    }
    if (complete) return key(KeyCode::Other, bytes.size());
    return std::nullopt;
}

// ESC alone is the Escape key. ESC followed by more is one key's sequence or
// a pasted control string; those the prompts have no use for are Other, so
// that only a lone Escape cancels.
std::optional<DecodedKey> decode_escape(std::string_view bytes, bool complete) {
    if (bytes.size() == 1) {
        if (complete) return key(KeyCode::Escape, 1);
        return std::nullopt;
    }
    switch (bytes[1]) {
        // Escape pressed twice: the first is a key of its own.
        case 0x1B: return key(KeyCode::Escape, 1);
        case '[': return decode_csi(bytes, complete);
        case 'O': return decode_ss3(bytes, complete);
        case ']':
        case 'P':
        case 'X':
        case '^':
        case '_': return decode_control_string(bytes, complete);
        default: break;
    }
    // Alt held with a key (ESC b, ESC DEL): the key and ESC together.
    const auto held = decode_key(bytes.substr(1), complete);
    if (!held) return std::nullopt;
    return key(KeyCode::Other, 1 + held->length);
}

}  // namespace

std::optional<DecodedKey> decode_key(std::string_view bytes, bool complete) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    switch (first) {
        case '\r':
        case '\n': return key(KeyCode::Enter, 1);
        case 0x1B: return decode_escape(bytes, complete);
        case 0x03: return key(KeyCode::Interrupt, 1);
        case 0x7F:
        case 0x08: return key(KeyCode::Backspace, 1);
        case '\t': return key(KeyCode::Tab, 1);
        case 0x01: return key(KeyCode::Home, 1);  // Ctrl-A
        case 0x05: return key(KeyCode::End, 1);   // Ctrl-E
        default: break;
    }
    if (first < 0x20) return key(KeyCode::Other, 1);
    if (first < 0x80) return DecodedKey{Key{KeyCode::Char, std::string(1, bytes[0])}, 1};

    // A multi-byte character: wait for the rest of it unless none is coming.
    const size_t expected = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (bytes.size() < expected && !complete) {
        bool continuation = true;
        for (size_t k = 1; k < bytes.size(); ++k)
            continuation = continuation && (static_cast<unsigned char>(bytes[k]) & 0xC0) == 0x80;
        if (continuation) return std::nullopt;
    }
    const std::string_view candidate = bytes.substr(0, std::min(expected, bytes.size()));
    if (candidate.size() == expected && utf8::is_valid(candidate)) {
        return DecodedKey{Key{KeyCode::Char, std::string(candidate)}, expected};
    }
    return key(KeyCode::Other, 1);
}

}  // namespace platform::term
