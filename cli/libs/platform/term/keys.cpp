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

std::optional<DecodedKey> decode_escape(std::string_view bytes, bool complete) {
    if (bytes.size() == 1) {
        if (complete) return key(KeyCode::Escape, 1);
        return std::nullopt;
    }
    const char kind = bytes[1];
    if (kind != '[' && kind != 'O') return key(KeyCode::Escape, 1);
    // ESC [ params final  or  ESC O final
    size_t i = 2;
    if (kind == '[') {
        while (i < bytes.size() && bytes[i] >= 0x20 && bytes[i] <= 0x3F) ++i;
    }
    if (i >= bytes.size()) {
        if (complete) return key(KeyCode::Escape, 1);
        return std::nullopt;
    }
    const char final = bytes[i];
    if (final < 0x40 || final > 0x7E) return key(KeyCode::Escape, 1);
    // Modifiers ("1;5A" for Ctrl-Up) do not change which key it is.
    std::string_view params = bytes.substr(2, i - 2);
    if (const size_t semicolon = params.find(';'); semicolon != std::string_view::npos) {
        params = params.substr(0, semicolon);
    }
    return key(sequence_key(params, final), i + 1);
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
