// The prompts on a real pseudo-terminal, through the prompt_probe program.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include "support/pty_driver.hpp"
#include "support/temp_tree.hpp"
#include "unit/platform/term/prompt_probe_options.hpp"

namespace unit_platform_term_prompt_pty_test {

namespace {

using test_support::PtyKey;
using test_support::PtyOptions;
using test_support::PtyProcess;

// Every test that starts the probe directly goes through here, so all of them share the same
// terminal type and colour settings.
PtyOptions probe(std::vector<std::string> args) { return unit_platform_term::prompt_probe_options(std::move(args)); }

// Each failure message carries pty.text(), so a failing test shows what the terminal received. A
// missing status makes ASSERT_TRUE return from this helper only, and the calling test goes on.
void expect_exit(PtyProcess& pty, int code) {
    const auto status = pty.wait_exit();
    ASSERT_TRUE(status.has_value()) << pty.text();
    EXPECT_TRUE(status->exited) << pty.text();
    EXPECT_EQ(status->code, code) << pty.text();
}

// A cursor that a choice list hid is shown again.
void expect_cursor_shown(const PtyProcess& pty) {
    const std::string& output = pty.output();
    // Only the last hide (ESC [?25l) matters, and a show (ESC [?25h) must follow it somewhere.
    // Output that never hid the cursor passes.
    if (const size_t hidden = output.rfind("\x1b[?25l"); hidden != std::string::npos) {
        EXPECT_NE(output.find("\x1b[?25h", hidden), std::string::npos) << "the cursor stays hidden";
    }
}

// name becomes the test's suffix and its printed form. default_answer goes to --default, typed is
// sent before Enter, and answer is what must follow "answer: ".
struct ConfirmCase {
    const char* name;
    const char* default_answer;
    std::string typed;
    const char* answer;
    friend void PrintTo(const ConfirmCase& c, std::ostream* os) { *os << c.name; }
};

class ConfirmOnTerminal : public testing::TestWithParam<ConfirmCase> {};

TEST_P(ConfirmOnTerminal, GivesTheAnswer) {
    const auto& c = GetParam();
    PtyProcess pty(
        probe({"confirm", "--question", "Overwrite?", "--default", c.default_answer, "--help", "say y or n"}));
    // Waiting for the help text means the prompt is fully drawn before any key is sent.
    ASSERT_TRUE(pty.wait_for("say y or n"));
    pty.type(c.typed);
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for(std::string("answer: ") + c.answer));
    expect_exit(pty, 0);
}

// In EditedAnswer, "x\x7fn" types x, then DEL (which a terminal sends for Backspace), then n. The
// edited answer is "no", against a default of yes.
INSTANTIATE_TEST_SUITE_P(Cases, ConfirmOnTerminal,
                         testing::Values(ConfirmCase{"EnterGivesDefaultNo", "n", "", "no"},
                                         ConfirmCase{"EnterGivesDefaultYes", "y", "", "yes"},
                                         ConfirmCase{"Yes", "n", "y", "yes"}, ConfirmCase{"YesWord", "n", "YES", "yes"},
                                         ConfirmCase{"No", "y", "n", "no"},
                                         ConfirmCase{"EditedAnswer", "y", "x\x7fn", "no"}),
                         [](const auto& info) { return info.param.name; });

TEST(ConfirmOnTerminal, ShowsTheDefaultAndTheAnswerAfterwards) {
    PtyProcess pty(probe({"confirm", "--question", "Overwrite?", "--default", "n", "--help", "say y or n"}));
    // The capital letter in "(y/N)" marks the default as no.
    ASSERT_TRUE(pty.wait_for_screen("? Overwrite? (y/N)"));
    ASSERT_TRUE(pty.wait_for_screen("say y or n"));
    pty.type("y");
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("answer: yes"));
    expect_exit(pty, 0);
    // The help line is gone; the answered question stays.
    EXPECT_EQ(pty.screen().text(), "? Overwrite? Yes\nanswer: yes");
}

// Typing x and then Backspace leaves the input empty, so Enter gives the default, yes. The leading
// line break in the question shows up as an empty first line on the screen.
TEST(ConfirmOnTerminal, QuestionStartingWithALineBreakGetsABlankLineAbove) {
    PtyProcess pty(probe({"confirm", "--question", "\nCreate it?", "--default", "y"}));
    ASSERT_TRUE(pty.wait_for_screen("? Create it? (Y/n)"));
    pty.type("x");
    pty.press(PtyKey::Backspace);
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("answer: yes"));
    expect_exit(pty, 0);
    EXPECT_EQ(pty.screen().text(), "\n? Create it? Yes\nanswer: yes");
}

// The rejected text stays in the input, which is why five Backspaces are needed to clear "maybe"
// before typing y.
TEST(ConfirmOnTerminal, AsksAgainAfterAnInvalidAnswer) {
    PtyProcess pty(probe({"confirm", "--question", "Go?"}));
    ASSERT_TRUE(pty.wait_for("Go?"));
    pty.type("maybe");
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("Invalid answer, try typing 'y' for yes or 'n' for no"));
    for (int i = 0; i < 5; ++i) pty.press(PtyKey::Backspace);
    pty.type("y");
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("answer: yes"));
    expect_exit(pty, 0);
}

// The probe wraps its answer in brackets, so leading and trailing spaces show. The default is
// shown in brackets while asking, and plain once answered.
TEST(TextOnTerminal, EmptyInputGivesTheDefault) {
    PtyProcess pty(
        probe({"text", "--question", "URL", "--default", "https://example.test", "--help", "Enter keeps it"}));
    ASSERT_TRUE(pty.wait_for_screen("? URL [https://example.test]"));
    ASSERT_TRUE(pty.wait_for_screen("Enter keeps it"));
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("answer: [https://example.test]"));
    expect_exit(pty, 0);
    EXPECT_EQ(pty.screen().text(), "? URL https://example.test\nanswer: [https://example.test]");
}

// Leading and trailing spaces are kept in the answer, not trimmed.
TEST(TextOnTerminal, TypedTextReplacesTheDefault) {
    PtyProcess pty(probe({"text", "--question", "URL", "--default", "https://example.test"}));
    ASSERT_TRUE(pty.wait_for("URL"));
    pty.type(" spaced out ");
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("answer: [ spaced out ]"));
    expect_exit(pty, 0);
}

// Backspace removes only the "a" from "54a", and "3" then gives "543". The rejection message is
// gone from the final screen.
TEST(TextOnTerminal, RejectionShowsTheMessageAndAsksAgain) {
    PtyProcess pty(probe({"text", "--question", "Port", "--validate", "digits"}));
    ASSERT_TRUE(pty.wait_for("Port"));
    pty.type("54a");
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for_screen("✗ digits only"));
    pty.press(PtyKey::Backspace);
    pty.type("3");
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("answer: [543]"));
    expect_exit(pty, 0);
    EXPECT_EQ(pty.screen().text(), "? Port 543\nanswer: [543]");
}

// Enter on empty input submits the default "x1", which the digits validator rejects. Typed text
// then replaces the default.
TEST(TextOnTerminal, ValidatorsTestTheDefault) {
    PtyProcess pty(probe({"text", "--question", "Port", "--default", "x1", "--validate", "digits"}));
    ASSERT_TRUE(pty.wait_for("Port"));
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("digits only"));
    pty.type("7");
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("answer: [7]"));
    expect_exit(pty, 0);
}

// "数据源" is three characters of three UTF-8 bytes each. Backspace removes "源" whole, Left steps
// back over "据", and "é" goes in before it, giving "数é据".
TEST(TextOnTerminal, BackspaceRemovesAWholeCharacter) {
    PtyProcess pty(probe({"text", "--question", "Name"}));
    ASSERT_TRUE(pty.wait_for("Name"));
    pty.type("数据源");
    pty.press(PtyKey::Backspace);
    pty.press(PtyKey::Left);
    pty.type("é");
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("answer: [数é据]"));
    expect_exit(pty, 0);
}

// "s3cr€t" is six characters but eight bytes, and the prompt shows six asterisks, one per
// character.
TEST(PasswordOnTerminal, MasksWhatIsTyped) {
    PtyProcess pty(probe({"password", "--question", "API key", "--help", "keep it secret"}));
    ASSERT_TRUE(pty.wait_for("keep it secret"));
    pty.type("s3cr€t");
    ASSERT_TRUE(pty.wait_for_screen("? API key ******"));
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("answer: [s3cr€t]"));
    expect_exit(pty, 0);
    // The secret never reached the terminal, except in the probe's own answer line.
    const std::string text = pty.text();
    // 9 is the length of "answer: [", so the first occurrence of the secret must be the one inside
    // the probe's answer line.
    EXPECT_EQ(text.find("s3cr€t"), text.find("answer: [s3cr€t]") + 9);
}

// The nonempty validator rejects an answer of only a space. The kept answer " x" shows that the
// space is still part of the input afterwards.
TEST(PasswordOnTerminal, EmptyAnswerIsRejectedByItsValidator) {
    PtyProcess pty(probe({"password", "--question", "Password", "--validate", "nonempty"}));
    ASSERT_TRUE(pty.wait_for("Password"));
    pty.type(" ");
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("must not be empty"));
    pty.type("x");
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("answer: [ x]"));
    expect_exit(pty, 0);
}

class LongPaste : public testing::TestWithParam<const char*> {};

TEST_P(LongPaste, GivesTheWholeAnswer) {
    // 100,000 characters arriving at once, some of them Chinese.
    std::string paste;
    // Every tenth character (i % 10 == 9) is "数", and the rest cycle through 'a' to 'i'. For
    // example, i = 0 to 8 give "abcdefghi", i = 9 gives "数", and i = 10 gives 'b'.
    for (size_t i = 0; i < 100000; ++i) paste += i % 10 == 9 ? "数" : std::string(1, static_cast<char>('a' + i % 9));
    PtyProcess pty(probe({GetParam(), "--question", "Paste:"}));
    ASSERT_TRUE(pty.wait_for("Paste:"));
    // The "\r" (Enter) goes in the same write as the paste, so the prompt must read all of it
    // before answering. The wait below allows 30 seconds.
    pty.type(paste + "\r");
    ASSERT_TRUE(pty.wait_for("answer: [" + paste + "]", std::chrono::seconds(30)));
    expect_exit(pty, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LongPaste, testing::Values("text", "password"),
                         [](const auto& info) { return std::string(info.param); });

// Two Downs go from BigQuery to Postgres, and Up comes back to Databricks, index 1. The answered
// question replaces the list, and the cursor hidden for the list must be shown again.
TEST(SelectOnTerminal, ArrowsMoveAndEnterChooses) {
    PtyProcess pty(probe({"select", "--question", "Database?", "BigQuery", "Databricks", "Postgres"}));
    ASSERT_TRUE(pty.wait_for_screen("> BigQuery"));
    pty.press(PtyKey::Down);
    pty.press(PtyKey::Down);
    ASSERT_TRUE(pty.wait_for_screen("> Postgres"));
    pty.press(PtyKey::Up);
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("answer: 1"));
    expect_exit(pty, 0);
    EXPECT_EQ(pty.screen().text(), "? Database? Databricks\nanswer: 1");
    expect_cursor_shown(pty);
}

// Up on the first of three options wraps to the last, index 2.
TEST(SelectOnTerminal, UpFromTheFirstOptionGoesToTheLast) {
    PtyProcess pty(probe({"select", "a", "b", "c"}));
    ASSERT_TRUE(pty.wait_for_screen("> a"));
    pty.press(PtyKey::Up);
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("answer: 2"));
    expect_exit(pty, 0);
}

// "sqx" matches no option. After Backspace, "sq" matches "MySQL/MariaDB" and "SQL Server"
// regardless of case, and hides BigQuery. Down moves to the second match, whose answer is its
// index in the full list, 2.
TEST(SelectOnTerminal, TypingFiltersAndTheAnswerIndexesTheFullList) {
    PtyProcess pty(
        probe({"select", "--question", "Database?", "BigQuery", "MySQL/MariaDB", "SQL Server", "Snowflake"}));
    ASSERT_TRUE(pty.wait_for_screen("> BigQuery"));
    pty.type("sqx");
    ASSERT_TRUE(pty.wait_for_screen("? Database? sqx"));
    EXPECT_EQ(pty.screen().text().find("Snowflake"), std::string::npos);
    pty.press(PtyKey::Backspace);
    ASSERT_TRUE(pty.wait_for_screen("  SQL Server"));
    EXPECT_EQ(pty.screen().text().find("BigQuery"), std::string::npos);
    pty.press(PtyKey::Down);
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("answer: 2"));
    expect_exit(pty, 0);
    EXPECT_EQ(pty.screen().text(), "? Database? SQL Server\nanswer: 2");
}

// Up from m0 wraps to m3, which gets ticked. Home returns to m0, which gets ticked. m1 is ticked
// and then unticked. The answer lists 0,3 in list order, though m3 was ticked first.
TEST(MultiSelectOnTerminal, SpaceTicksAndTheAnswerKeepsListOrder) {
    PtyProcess pty(probe({"multi", "--question", "Paths?", "--help", "space to pick", "m0", "m1", "m2", "m3"}));
    ASSERT_TRUE(pty.wait_for_screen("space to pick"));
    pty.press(PtyKey::Up);  // to m3
    pty.press(PtyKey::Space);
    pty.press(PtyKey::Home);
    pty.press(PtyKey::Space);
    pty.press(PtyKey::Down);
    pty.press(PtyKey::Space);
    pty.press(PtyKey::Space);  // unticked again
    ASSERT_TRUE(pty.wait_for_screen("> [ ] m1"));
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("answer: 0,3"));
    expect_exit(pty, 0);
    EXPECT_EQ(pty.screen().text(), "? Paths? m0, m3\nanswer: 0,3");
    expect_cursor_shown(pty);
}

// With a page of 3, only o0 to o2 show. The third Down puts the cursor on o3, and the page scrolls
// so that o0 leaves the screen.
TEST(MultiSelectOnTerminal, ShowsOnePageAndScrolls) {
    PtyProcess pty(probe({"multi", "--page", "3", "o0", "o1", "o2", "o3", "o4"}));
    ASSERT_TRUE(pty.wait_for_screen("  [ ] o2"));
    EXPECT_EQ(pty.screen().text().find("o3"), std::string::npos);
    pty.press(PtyKey::Down);
    pty.press(PtyKey::Down);
    pty.press(PtyKey::Down);
    ASSERT_TRUE(pty.wait_for_screen("> [ ] o3"));
    EXPECT_EQ(pty.screen().text().find("o0"), std::string::npos);
    pty.press(PtyKey::Space);
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("answer: 3"));
    expect_exit(pty, 0);
}

// staging is ticked and then hidden by the filter "fin", but its tick is kept, so the answer holds
// both 0 and 2.
TEST(MultiSelectOnTerminal, TypingFiltersWhileSpaceTicks) {
    PtyProcess pty(probe({"multi", "staging", "marts", "marts_finance"}));
    ASSERT_TRUE(pty.wait_for_screen("> [ ] staging"));
    pty.press(PtyKey::Space);
    pty.type("fin");
    ASSERT_TRUE(pty.wait_for_screen("> [ ] marts_finance"));
    EXPECT_EQ(pty.screen().text().find("staging"), std::string::npos);
    pty.press(PtyKey::Space);
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("answer: 0,2"));
    expect_exit(pty, 0);
}

// Nothing ticked gives "answer: " followed directly by the newline.
TEST(MultiSelectOnTerminal, NothingTickedGivesNothing) {
    PtyProcess pty(probe({"multi", "a", "b"}));
    ASSERT_TRUE(pty.wait_for_screen("> [ ] a"));
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("answer: \n"));
    expect_exit(pty, 0);
}

// args only name the prompt kind, so the probe asks its own "Question?". message is the text
// expected after "error: ".
struct AbortCase {
    const char* name;
    std::vector<std::string> args;
    PtyKey key;
    const char* message;
    friend void PrintTo(const AbortCase& c, std::ostream* os) { *os << c.name; }
};

class AbortedPrompt : public testing::TestWithParam<AbortCase> {};

TEST_P(AbortedPrompt, FailsWithItsMessageAndRestoresTheTerminal) {
    const auto& c = GetParam();
    PtyProcess pty(probe(c.args));
    ASSERT_TRUE(pty.wait_for("Question?"));
    // "ab" is typed first, so each abort happens with input pending.
    pty.type("ab");
    pty.press(c.key);
    ASSERT_TRUE(pty.wait_for(std::string("error: ") + c.message));
    expect_exit(pty, 1);
    expect_cursor_shown(pty);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AbortedPrompt,
    testing::Values(
        AbortCase{"TextEscape", {"text"}, PtyKey::Escape, "Operation was canceled by the user"},
        AbortCase{"TextCtrlC", {"text"}, PtyKey::CtrlC, "Operation was interrupted by the user"},
        AbortCase{"ConfirmEscape", {"confirm"}, PtyKey::Escape, "Operation was canceled by the user"},
        AbortCase{"ConfirmCtrlC", {"confirm"}, PtyKey::CtrlC, "Operation was interrupted by the user"},
        AbortCase{"PasswordCtrlC", {"password"}, PtyKey::CtrlC, "Operation was interrupted by the user"},
        AbortCase{"SelectEscape", {"select", "a", "b"}, PtyKey::Escape, "Operation was canceled by the user"},
        AbortCase{"MultiCtrlC", {"multi", "a", "b"}, PtyKey::CtrlC, "Operation was interrupted by the user"}),
    [](const auto& info) { return info.param.name; });

// Left arrow arrives as a sequence starting with ESC, which must not cancel the prompt. "ac", then
// Left, then "b" gives "abc".
TEST(AbortedPrompt, ArrowKeysAreNotMistakenForEscape) {
    PtyProcess pty(probe({"text"}));
    ASSERT_TRUE(pty.wait_for("Question?"));
    pty.type("ac");
    pty.press(PtyKey::Left);
    pty.type("b");
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("answer: [abc]"));
    expect_exit(pty, 0);
}

struct SequenceCase {
    const char* name;
    std::vector<std::string> args;
    std::string typed;
    const char* answer;
    friend void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }
};

class IgnoredSequence : public testing::TestWithParam<SequenceCase> {};

// The cases cover ESC plus a letter (Alt-B, Alt-Y), ESC plus DEL, and pasted OSC sequences ended
// by BEL or by ESC \. Each sequence is dropped whole: only the visible "link" text survives, the
// Alt keys neither type nor move, and in the multi-select case the space still ticks "a", giving
// "0".
TEST_P(IgnoredSequence, LeavesTheQuestionOpen) {
    const auto& c = GetParam();
    PtyProcess pty(probe(c.args));
    ASSERT_TRUE(pty.wait_for("Question?"));
    pty.type(c.typed);
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for(std::string("answer: ") + c.answer));
    expect_exit(pty, 0);
}

// ESC written \033: a hex escape would take the letters after it along.
INSTANTIATE_TEST_SUITE_P(Cases, IgnoredSequence,
                         testing::Values(SequenceCase{"TextAltB", {"text"}, "a\033bc", "[ac]"},
                                         SequenceCase{"TextAltBackspace", {"text"}, "ab\033\177c", "[abc]"},
                                         SequenceCase{"TextPastedOsc", {"text"}, "a\033]0;title\007c", "[ac]"},
                                         SequenceCase{"TextPastedHyperlink",
                                                      {"text"},
                                                      "a\033]8;;http://example.test\033\\link\033]8;;\033\\",
                                                      "[alink]"},
                                         SequenceCase{"PasswordAltB", {"password"}, "s\033b3", "[s3]"},
                                         SequenceCase{"ConfirmAltY", {"confirm"}, "\033yy", "yes"},
                                         SequenceCase{"SelectAltB", {"select", "a", "b"}, "\033b", "0"},
                                         SequenceCase{
                                             "MultiSelectPastedOsc", {"multi", "a", "b"}, " \033]0;t\033\\", "0"}),
                         [](const auto& info) { return info.param.name; });

TEST(PromptTerminalMode, IsRestoredAfterThePrompt) {
    // A shell on the terminal runs the probe and then shows whether echo and
    // line editing are back on.
    PtyOptions options = probe({});
    // The shell runs stty -a once the probe ends. The shell's exit status is therefore stty's,
    // which is why 0 is expected even though the probe failed.
    options.argv = {"/bin/sh", "-c", std::string(PROMPT_PROBE) + " text; stty -a"};
    PtyProcess pty(options);
    ASSERT_TRUE(pty.wait_for("Question?"));
    // Ctrl-C is sent as a key here, and the probe reports it as an interruption.
    pty.press(PtyKey::CtrlC);
    ASSERT_TRUE(pty.wait_for("error: Operation was interrupted by the user"));
    // stty -a prints a set flag bare and a cleared one with a leading "-", so these exact runs
    // show input mapping, flow control, signals, line editing and echo all back on.
    ASSERT_TRUE(pty.wait_for("icrnl ixon"));
    ASSERT_TRUE(pty.wait_for("isig icanon iexten echo "));
    expect_exit(pty, 0);
}

struct SignalCase {
    const char* name;
    int signal;
    std::vector<std::string> args;
    friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

// A shell on the terminal that runs the probe in the foreground, as a user's
// shell would: an inner shell says its process id and then becomes the probe,
// started with `setup` (shell commands) done first. Once the probe has ended
// the outer shell shows its exit status and the terminal's mode.
PtyOptions probe_in_shell(const std::vector<std::string>& args, const std::string& setup = "") {
    std::string command = std::string(PROMPT_PROBE);
    // Arguments are joined with single spaces and no quoting, so each one must be a single shell
    // word.
    for (const std::string& arg : args) command += " " + arg;
    PtyOptions options = probe({});
    options.argv = {
        "/bin/sh", "-c",
        "ulimit -c 0; sh -c '" + setup + " echo \"probe $$.\"; exec " + command + "'; echo \"ended $?.\"; stty -a"};
    return options;
}

// The probe's process id, once the shell has said it.
int probe_pid(PtyProcess& pty) {
    // EXPECT_TRUE rather than ASSERT_TRUE, since gtest's fatal assertions only work in functions
    // returning void.
    EXPECT_TRUE(pty.wait_for("probe "));
    const std::string text = pty.text();
    // The number runs from after "probe " to the next '.'; for example, "probe 4321." gives 4321.
    const size_t start = text.find("probe ") + 6;
    return std::stoi(text.substr(start, text.find('.', start) - start));
}

void expect_terminal_restored(PtyProcess& pty) {
    ASSERT_TRUE(pty.wait_for("icrnl ixon"));
    ASSERT_TRUE(pty.wait_for("isig icanon iexten echo "));
    // The status checked is the outer shell's, and it ends with stty.
    expect_exit(pty, 0);
    expect_cursor_shown(pty);
}

class PromptEndedBySignal : public testing::TestWithParam<SignalCase> {};

TEST_P(PromptEndedBySignal, RestoresTheTerminalAndEndsAsTheSignalWould) {
    const auto& c = GetParam();
    PtyProcess pty(probe_in_shell(c.args));
    const int pid = probe_pid(pty);
    ASSERT_TRUE(pty.wait_for("Question?"));
    // The signal goes straight to the probe's process id. In the SIGINT case this differs from
    // pressing Ctrl-C, which reaches the probe as input.
    ASSERT_EQ(::kill(pid, c.signal), 0);
    // A shell reports a child killed by signal N as status 128 + N; for example, SIGTERM (15)
    // gives "ended 143.". So the probe must restore the terminal and then still die by that same
    // signal.
    ASSERT_TRUE(pty.wait_for("ended " + std::to_string(128 + c.signal) + "."));
    expect_terminal_restored(pty);
}

INSTANTIATE_TEST_SUITE_P(Cases, PromptEndedBySignal,
                         testing::Values(SignalCase{"TermDuringText", SIGTERM, {"text"}},
                                         SignalCase{"HupDuringSelect", SIGHUP, {"select", "a", "b"}},
                                         SignalCase{"TermDuringMultiSelect", SIGTERM, {"multi", "a", "b"}},
                                         SignalCase{"IntDuringText", SIGINT, {"text"}},
                                         SignalCase{"QuitDuringSelect", SIGQUIT, {"select", "a", "b"}},
                                         SignalCase{"Usr1DuringMultiSelect", SIGUSR1, {"multi", "a", "b"}},
                                         SignalCase{"Usr2DuringConfirm", SIGUSR2, {"confirm"}},
                                         SignalCase{"AlrmDuringPassword", SIGALRM, {"password"}},
                                         SignalCase{"PipeDuringText", SIGPIPE, {"text"}},
                                         SignalCase{"AbrtDuringSelect", SIGABRT, {"select", "a", "b"}},
                                         SignalCase{"VtalrmDuringText", SIGVTALRM, {"text"}}),
                         [](const auto& info) { return info.param.name; });

TEST(PromptEndedBySignal, AnIgnoredSignalStaysIgnored) {
    // As under nohup, which leaves SIGHUP ignored.
    PtyProcess pty(probe_in_shell({"select", "a", "b"}, "trap \"\" INT USR1 HUP;"));
    const int pid = probe_pid(pty);
    ASSERT_TRUE(pty.wait_for("Question?"));
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    ASSERT_EQ(::kill(pid, SIGUSR1), 0);
    ASSERT_EQ(::kill(pid, SIGHUP), 0);
    pty.press(PtyKey::Down);
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for("answer: 1"));
    ASSERT_TRUE(pty.wait_for("ended 0."));
    expect_terminal_restored(pty);
}

TEST(PromptWithoutTerminal, FailsWhenStdinIsNotATerminal) {
    PtyOptions options = probe({});
    // Stdin comes from /dev/null while stdout and stderr stay on the terminal, so the error text
    // can still be read.
    options.argv = {"/bin/sh", "-c", std::string(PROMPT_PROBE) + " text < /dev/null"};
    PtyProcess pty(options);
    ASSERT_TRUE(pty.wait_for("error: The input device is not a TTY"));
    expect_exit(pty, 1);
}

TEST(PromptWithoutTerminal, FailsWhenStderrIsNotATerminal) {
    PtyOptions options = probe({});
    // Stderr goes to /dev/null, yet the error is read from the terminal, which only stdin and
    // stdout reach here.
    options.argv = {"/bin/sh", "-c", std::string(PROMPT_PROBE) + " confirm 2> /dev/null"};
    PtyProcess pty(options);
    ASSERT_TRUE(pty.wait_for("error: The output device is not a TTY"));
    expect_exit(pty, 1);
}

TEST(PromptOutput, StdoutCarriesOnlyTheProgramsOwnOutput) {
    const test_support::TempTree tree;
    const auto file = tree.path("stdout.txt");
    PtyOptions options = probe({"text", "--question", "Name"});
    // With stdout sent to a file, the file holds only the answer line. The prompt's drawing still
    // appears on the terminal screen.
    options.stdout_file = file;
    PtyProcess pty(options);
    ASSERT_TRUE(pty.wait_for("Name"));
    pty.type("kivi");
    pty.press(PtyKey::Enter);
    expect_exit(pty, 0);
    EXPECT_EQ(pty.stdout_text(), "answer: [kivi]\n");
    EXPECT_EQ(pty.screen().text(), "? Name kivi");
}

TEST(SpinnerOnTerminal, ClearsItsLineForOtherOutputAndWhenCleared) {
    PtyProcess pty(probe({"spinner-clear"}));
    ASSERT_TRUE(pty.wait_for("working..."));
    ASSERT_TRUE(pty.wait_for("after"));
    expect_exit(pty, 0);
    // The final screen has no spinner line, so it was erased both for the printed line and when
    // cleared.
    EXPECT_EQ(pty.screen().text(), "before\nwhile spinning\nafter");
    // It did draw, with its frames in turn.
    EXPECT_NE(pty.output().find("⠁ working..."), std::string::npos);
    EXPECT_NE(pty.output().find("⠂ working..."), std::string::npos);
}

TEST(SpinnerOnTerminal, FinishWithMessageLeavesTheLineStanding) {
    PtyProcess pty(probe({"spinner-finish"}));
    ASSERT_TRUE(pty.wait_for("after"));
    expect_exit(pty, 0);
    // Finishing with a message replaces the spinner with that indented line, which stays above
    // "after".
    EXPECT_EQ(pty.screen().text(), "before\nwhile spinning\n  finished well\nafter");
}

TEST(SpinnerOnTerminal, AnUnfinishedSpinnerLeavesItsLastLine) {
    PtyProcess pty(probe({"spinner-drop"}));
    ASSERT_TRUE(pty.wait_for("after"));
    expect_exit(pty, 0);
    const auto lines = pty.screen().lines();
    // Four lines are expected: "before", "while spinning", the spinner's last frame, and "after".
    // Only the frame's suffix is checked, since the frame shown last can vary.
    ASSERT_EQ(lines.size(), 4u) << pty.screen().text();
    EXPECT_TRUE(lines[2].ends_with(" working...")) << lines[2];
    EXPECT_EQ(lines[3], "after");
}

}  // namespace

}  // namespace unit_platform_term_prompt_pty_test
