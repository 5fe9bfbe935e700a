#pragma once
// Keys read from a terminal in raw mode, decoded from the bytes it sends.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::term {

enum class KeyCode {
    Char,  // a printable character, in Key::text
    Enter,
    Escape,
    Interrupt,  // Ctrl-C
    Backspace,
    Delete,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    PageUp,
    PageDown,
    Tab,
    Other,  // anything else: ignored by the prompts
};

struct Key {
    KeyCode code = KeyCode::Other;
    std::string text;  // the UTF-8 character of a Char key

    friend bool operator==(const Key&, const Key&) = default;
};

struct DecodedKey {
    Key key;
    size_t length = 0;  // bytes of the input that make up the key
};

// Decodes the key at the start of `bytes`. Gives none when the bytes may be the
// start of a longer sequence still on its way; with `complete` set no more
// bytes are coming, so a lone ESC is the Escape key and a sequence cut short
// is Other. An escape sequence of a key the prompts do not use (Alt with a
// key, F5) or a control string (a pasted OSC) is Other: only a lone ESC is
// Escape. `bytes` must not be empty.
std::optional<DecodedKey> decode_key(std::string_view bytes, bool complete);

}  // namespace platform::term
