/*
 * Checks LineEditor, a one-line editor whose cursor is a byte offset into UTF-8 text. Each case
 * applies its keys to a fresh editor and compares the final text and cursor. Editing and movement
 * always step over whole characters. Keys the editor doesn't handle leave it unchanged.
 */
#include "platform/term/text_model.hpp"

#include <vector>

#include <ostream>

#include <gtest/gtest.h>

namespace unit_platform_term_line_editor_test {

namespace {

using platform::term::Key;
using platform::term::KeyCode;
using platform::term::LineEditor;

// Builds a typed-character key from its UTF-8 text.
Key ch(std::string text) { return Key{KeyCode::Char, std::move(text)}; }
Key key(KeyCode code) { return Key{code, {}}; }

struct EditCase {
    const char* name;
    std::vector<Key> keys;
    std::string text;
    // Byte offset, so "é" moves it by 2, a Chinese character by 3 and an emoji by 4.
    size_t cursor;
    friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
};

class LineEditing : public testing::TestWithParam<EditCase> {};

TEST_P(LineEditing, GivesTextAndCursor) {
    LineEditor editor;
    for (const auto& k : GetParam().keys) editor.apply(k);
    EXPECT_EQ(editor.text(), GetParam().text);
    EXPECT_EQ(editor.cursor(), GetParam().cursor);
}

// Traces: after "数源", Left moves back one whole character to byte 3, and typing "据" there gives
// "数据源" with the cursor at 6. Backspace at 0 and Delete at the end change nothing. Right and Left
// stop at the ends. Up, Tab and Other are ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineEditing,
    testing::Values(
        EditCase{"Typing", {ch("a"), ch("b")}, "ab", 2},
        EditCase{"BackspaceRemovesAWholeCharacter", {ch("a"), ch("数"), key(KeyCode::Backspace)}, "a", 1},
        EditCase{"BackspaceRemovesAnEmoji", {ch("😀"), ch("😀"), key(KeyCode::Backspace)}, "😀", 4},
        EditCase{"BackspaceAtTheStartDoesNothing", {ch("a"), key(KeyCode::Home), key(KeyCode::Backspace)}, "a", 0},
        EditCase{"InsertInTheMiddle", {ch("数"), ch("源"), key(KeyCode::Left), ch("据")}, "数据源", 6},
        EditCase{"DeleteForward", {ch("é"), ch("x"), key(KeyCode::Home), key(KeyCode::Delete)}, "x", 0},
        EditCase{"DeleteAtTheEndDoesNothing", {ch("a"), key(KeyCode::Delete)}, "a", 1},
        EditCase{"RightStopsAtTheEnd", {ch("é"), key(KeyCode::Home), key(KeyCode::Right), key(KeyCode::Right)}, "é", 2},
        EditCase{"LeftStopsAtTheStart", {ch("é"), key(KeyCode::Left), key(KeyCode::Left)}, "é", 0},
        EditCase{"EndAfterHome", {ch("a"), ch("b"), key(KeyCode::Home), key(KeyCode::End), ch("c")}, "abc", 3},
        EditCase{"OtherKeysIgnored", {ch("a"), key(KeyCode::Up), key(KeyCode::Tab), key(KeyCode::Other)}, "a", 1}),
    [](const auto& info) { return info.param.name; });

}  // namespace

}  // namespace unit_platform_term_line_editor_test
