/*
 * Tests TextModel, a one-line text prompt that takes Key events through handle, answers with a
 * Reaction and renders its state through frame(). The tests build its options as question,
 * default, help, a list of validators and an optional mask character. Enter runs the validators on
 * the typed text, or on the default when nothing was typed. A rejection keeps the prompt open with
 * an error line; an accepted answer can then be read through answer and answer_summary. Frame
 * lines are compared after their ANSI styling is stripped.
 */
#include "platform/term/text_model.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "support/ansi.hpp"

namespace unit_platform_term_text_model_test {

namespace {

using namespace platform::term;
using test_support::strip_ansi;

// ch builds a character key holding one UTF-8 character as text. key builds a non-character key
// with empty text.
Key ch(std::string text) { return Key{KeyCode::Char, std::move(text)}; }
Key key(KeyCode code) { return Key{code, {}}; }

// Returns the frame's lines with escape sequences removed, so tests compare only visible text.
std::vector<std::string> shown(const Frame& frame) {
    std::vector<std::string> lines;
    for (const auto& line : frame.lines) lines.push_back(strip_ansi(line));
    return lines;
}

// Feeds text one byte per key, so it suits only ASCII. Each key must leave the prompt open.
void type(TextModel& model, std::string_view text) {
    for (char c : text) EXPECT_EQ(model.handle(ch(std::string(1, c))), Reaction::Continue);
}

// Rejects an empty answer and any non-digit character. The returned message is shown after "✗ ".
Validator digits_only() {
    return [](const std::string& answer) -> std::optional<std::string> {
        if (answer.empty() || answer.find_first_not_of("0123456789") != std::string::npos) return "digits only";
        return std::nullopt;
    };
}

TEST(TextModel, ShowsQuestionDefaultInputAndHelp) {
    TextModel model({"URL", "https://x", "Enter keeps it", {}, {}});
    type(model, "ab");
    const Frame frame = model.frame();
    EXPECT_EQ(shown(frame), (std::vector<std::string>{"? URL [https://x] ab", "Enter keeps it"}));
    ASSERT_TRUE(frame.cursor.has_value());
    EXPECT_EQ(frame.cursor->line, 0u);
    // The cursor offset counts bytes into the styled line. So the part before it, once stripped,
    // must reach exactly to the end of the typed "ab".
    EXPECT_EQ(strip_ansi(frame.lines[0].substr(0, frame.cursor->offset)), "? URL [https://x] ab");
}

TEST(TextModel, CursorMovesByWholeCharacters) {
    TextModel model({"名称", {}, {}, {}, {}});
    model.handle(ch("数"));
    model.handle(ch("据"));
    // Left after two three-byte characters must step back over one whole character. That leaves
    // the cursor between 数 and 据, not inside a UTF-8 sequence.
    model.handle(key(KeyCode::Left));
    const Frame frame = model.frame();
    EXPECT_EQ(strip_ansi(frame.lines[0].substr(0, frame.cursor->offset)), "? 名称 数");
}

TEST(TextModel, EmptyInputGivesTheDefault) {
    TextModel model({"URL", "https://x", {}, {}, {}});
    EXPECT_EQ(model.handle(key(KeyCode::Enter)), Reaction::Submit);
    // answer_summary shows the default when the default was taken.
    EXPECT_EQ(model.answer(), "https://x");
    EXPECT_EQ(model.answer_summary(), "https://x");
}

TEST(TextModel, EmptyInputWithoutDefaultIsTheEmptyAnswer) {
    TextModel model({"Role", {}, {}, {}, {}});
    EXPECT_EQ(model.handle(key(KeyCode::Enter)), Reaction::Submit);
    EXPECT_EQ(model.answer(), "");
}

TEST(TextModel, RejectionShowsTheMessageAndKeepsAsking) {
    TextModel model({"Port", "5x", "default port", {digits_only()}, {}});
    // The default is what the validators test.
    EXPECT_EQ(model.handle(key(KeyCode::Enter)), Reaction::Continue);
    // The error line sits between the input line and the help line. The empty input shows nothing
    // after the bracketed default.
    EXPECT_EQ(shown(model.frame()), (std::vector<std::string>{"? Port [5x] ", "✗ digits only", "default port"}));
    // Once text is typed, the validators check it instead of the default.
    type(model, "5432");
    EXPECT_EQ(model.handle(key(KeyCode::Enter)), Reaction::Submit);
    EXPECT_EQ(model.answer(), "5432");
}

TEST(TextModel, ValidatorsRunInOrderAndTheFirstRejectionIsShown) {
    std::vector<std::string> calls;
    auto named = [&calls](std::string name, bool accept) -> Validator {
        return [&calls, name, accept](const std::string&) -> std::optional<std::string> {
            calls.push_back(name);
            if (accept) return std::nullopt;
            return name + " says no";
        };
    };
    TextModel model({"Q", {}, {}, {named("first", true), named("second", false), named("third", false)}, {}});
    EXPECT_EQ(model.handle(key(KeyCode::Enter)), Reaction::Continue);
    // The third validator is never called, because checking stops at the first rejection.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(shown(model.frame())[1], "✗ second says no");
}

TEST(TextModel, AnswerIsGivenUntrimmed) {
    TextModel model({"Q", {}, {}, {}, {}});
    type(model, " a ");
    EXPECT_EQ(model.handle(key(KeyCode::Enter)), Reaction::Submit);
    // Leading and trailing spaces are kept in the answer.
    EXPECT_EQ(model.answer(), " a ");
}

TEST(TextModel, MaskedInputNeverShowsTheText) {
    TextModel model({"API key", {}, "help", {}, '*'});
    model.handle(ch("s"));
    model.handle(ch("数"));
    model.handle(ch("x"));
    const Frame frame = model.frame();
    EXPECT_EQ(shown(frame), (std::vector<std::string>{"? API key ***", "help"}));
    // With a mask, the cursor sits at the end of the line. "数" shows as a single "*", so the mask
    // counts characters, not bytes.
    EXPECT_EQ(frame.cursor->offset, frame.lines[0].size());
    EXPECT_EQ(model.handle(key(KeyCode::Enter)), Reaction::Submit);
    EXPECT_EQ(model.answer(), "s数x");
    // The answer keeps the real text; only the summary is masked.
    EXPECT_EQ(model.answer_summary(), "***");
}

TEST(TextModel, EscapeCancelsAndCtrlCInterrupts) {
    TextModel model({"Q", {}, {}, {}, {}});
    EXPECT_EQ(model.handle(key(KeyCode::Escape)), Reaction::Cancel);
    // The same model still handles a key after returning Cancel.
    EXPECT_EQ(model.handle(key(KeyCode::Interrupt)), Reaction::Interrupt);
}

}  // namespace

}  // namespace unit_platform_term_text_model_test
