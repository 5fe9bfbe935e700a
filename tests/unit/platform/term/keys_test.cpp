/*
 * Checks decode_key, which reads one key from the front of a byte buffer and reports how many
 * bytes it used. An empty result means the bytes may be the start of a longer key and more input
 * is awaited. With `complete` set, no more bytes are coming, so a partial key is taken as it
 * stands. Each case compares the decoded Key, including its text, and the length consumed.
 */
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
    // True when no more bytes will follow, so the decoder must not wait.
    bool complete;
    std::optional<KeyCode> code;  // none: wait for more bytes
    // Bytes the decoded key consumes. Bytes after it are left for the next call.
    size_t length = 0;
    // Only Char keys carry text. Every other key compares with an empty string.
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

// Only the first key is decoded, so "ab" uses 1 byte and "数x" uses 3. An incomplete UTF-8
// character or a lone ESC waits unless `complete` is set, and then it becomes Other or Escape.
// "\x1b\x1b" gives Escape for the first byte only. ESC followed by a character is Other of that
// character's full length, such as 4 for "\x1b数". CSI ends at its final byte, intermediates
// included, so "\x1b[2 q" is 5. A control byte breaks a sequence and is left unread. Modifiers
// such as "1;5" still decode as Up.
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
        KeyCase{"EscapeTwice", "\x1b\x1b", false, KeyCode::Escape, 1},
        KeyCase{"PartialSequenceWaits", "\x1b[", false, std::nullopt},
        KeyCase{"CutOffSequenceIsIgnored", "\x1b[1;", true, KeyCode::Other, 4},
        KeyCase{"AltLetter", "\x1bqx", false, KeyCode::Other, 2},
        KeyCase{"AltBracket", "\x1b[", true, KeyCode::Other, 2},
        KeyCase{"AltBackspace", "\x1b\x7f", false, KeyCode::Other, 2},
        KeyCase{"AltEnter", "\x1b\r", false, KeyCode::Other, 2},
        KeyCase{"AltChineseCharacter", "\x1b数x", false, KeyCode::Other, 4},
        KeyCase{"AltHalfACharacterWaits", "\x1b\xE6\x95", false, std::nullopt},
        KeyCase{"AltO", "\x1bO", true, KeyCode::Other, 2},
        KeyCase{"SequenceBrokenByAControl", "\x1b[1\x03", false, KeyCode::Other, 3},
        KeyCase{"CursorShapeSequence", "\x1b[2 qx", false, KeyCode::Other, 5},
        KeyCase{"OscEndedByBel", "\x1b]0;title\x07x", false, KeyCode::Other, 10},
        KeyCase{"OscEndedByStringTerminator", "\x1b]8;;http://x\x1b\\y", false, KeyCode::Other, 15},
        KeyCase{"OscWaitsForItsEnd", "\x1b]0;tit", false, std::nullopt},
        KeyCase{"OscWaitsAfterAnEscape", "\x1b]0;t\x1b", false, std::nullopt},
        KeyCase{"OscCutOff", "\x1b]0;tit", true, KeyCode::Other, 7},
        KeyCase{"OscBrokenByEnter", "\x1b]0;t\rx", false, KeyCode::Other, 5},
        KeyCase{"OscBrokenByAnEscape", "\x1b]0;t\x1b[A", false, KeyCode::Other, 5},
        KeyCase{"OscCancelled", "\x1b]0;t\x18x", false, KeyCode::Other, 6},
        KeyCase{"OscWithUtf8", "\x1b]2;数\x07", false, KeyCode::Other, 8},
        KeyCase{"DcsEndedByStringTerminator", "\x1bPq#0\x1b\\", false, KeyCode::Other, 7},
        KeyCase{"BelDoesNotEndADcs", "\x1bPq\x07", false, KeyCode::Other, 3},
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
