#include "platform/term/keys.hpp"

#include <ostream>

#include <gtest/gtest.h>

namespace unit_platform_term_keys_test {

namespace {

using platform::term::decode_key;
using platform::term::Key;
using platform::term::KeyCode;

struct KeyCase {
    const char* name;
    std::string bytes;
    bool complete;
    std::optional<KeyCode> code;  // none: wait for more bytes
    size_t length = 0;
    std::string text = {};
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class DecodeKey : public testing::TestWithParam<KeyCase> {};

TEST_P(DecodeKey, Decodes) {
    const auto& c = GetParam();
    const auto decoded = decode_key(c.bytes, c.complete);
    if (!c.code) {
        EXPECT_FALSE(decoded.has_value());
        return;
    }
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->key, (Key{*c.code, c.text}));
    EXPECT_EQ(decoded->length, c.length);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeKey,
    testing::Values(
        KeyCase{"Letter", "ab", false, KeyCode::Char, 1, "a"}, KeyCase{"Space", " ", false, KeyCode::Char, 1, " "},
        KeyCase{"Chinese", "数x", false, KeyCode::Char, 3, "数"},
        KeyCase{"HalfAChineseCharacterWaits", "\xE6\x95", false, std::nullopt},
        KeyCase{"HalfACharacterWithNothingComing", "\xE6\x95", true, KeyCode::Other, 1},
        KeyCase{"InvalidByte", "\xFFx", false, KeyCode::Other, 1},
        KeyCase{"CarriageReturn", "\r", false, KeyCode::Enter, 1}, KeyCase{"LineFeed", "\n", false, KeyCode::Enter, 1},
        KeyCase{"CtrlC", "\x03", false, KeyCode::Interrupt, 1}, KeyCase{"Delete", "\x7f", false, KeyCode::Backspace, 1},
        KeyCase{"CtrlH", "\x08", false, KeyCode::Backspace, 1}, KeyCase{"LoneEscapeWaits", "\x1b", false, std::nullopt},
        KeyCase{"LoneEscape", "\x1b", true, KeyCode::Escape, 1},
        KeyCase{"EscapeThenLetter", "\x1bq", false, KeyCode::Escape, 1},
        KeyCase{"PartialSequenceWaits", "\x1b[", false, std::nullopt},
        KeyCase{"PartialSequenceEndsAsEscape", "\x1b[", true, KeyCode::Escape, 1},
        KeyCase{"Up", "\x1b[Ax", false, KeyCode::Up, 3}, KeyCase{"Down", "\x1b[B", false, KeyCode::Down, 3},
        KeyCase{"Right", "\x1b[C", false, KeyCode::Right, 3},
        KeyCase{"LeftApplicationMode", "\x1bOD", false, KeyCode::Left, 3},
        KeyCase{"CtrlUp", "\x1b[1;5A", false, KeyCode::Up, 6}, KeyCase{"Home", "\x1b[H", false, KeyCode::Home, 3},
        KeyCase{"HomeTilde", "\x1b[1~", false, KeyCode::Home, 4},
        KeyCase{"EndTilde", "\x1b[4~", false, KeyCode::End, 4},
        KeyCase{"DeleteForward", "\x1b[3~", false, KeyCode::Delete, 4},
        KeyCase{"PageDown", "\x1b[6~", false, KeyCode::PageDown, 4},
        KeyCase{"UnknownSequence", "\x1b[15~", false, KeyCode::Other, 5},
        KeyCase{"OtherControl", "\x02", false, KeyCode::Other, 1}),
    [](const auto& info) { return info.param.name; });

}  // namespace

}  // namespace unit_platform_term_keys_test
