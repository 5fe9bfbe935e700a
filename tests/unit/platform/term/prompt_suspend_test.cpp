// The prompts stopped and continued while open, on a real pseudo-terminal
// through the prompt_probe program, run as a job-control shell runs a job.

#include <signal.h>
#include <termios.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/pty_driver.hpp"
#include "support/temp_tree.hpp"
#include "unit/platform/term/prompt_probe_options.hpp"

namespace unit_platform_term_prompt_suspend_test {

namespace {

using test_support::PtyKey;
using test_support::PtyOptions;
using test_support::PtyProcess;

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

// The probe as a job in the terminal's foreground, its answer going to `answer_file`.
PtyOptions probe_job(std::vector<std::string> args, const std::filesystem::path& answer_file) {
    PtyOptions options = unit_platform_term::prompt_probe_options(std::move(args));
    options.job_control = true;
    options.stdout_file = answer_file;
    return options;
}

// The flags raw mode changes, as a new terminal has them: echo and line editing on.
void expect_mode_given_back(const termios& mode) {
    const termios start = test_support::new_terminal_mode();
    EXPECT_EQ(mode.c_lflag, start.c_lflag);
    EXPECT_EQ(mode.c_iflag, start.c_iflag);
}

// Whether the output leaves the cursor hidden: a hide with no show after it.
bool leaves_cursor_hidden(const std::string& output) {
    const size_t hidden = output.rfind(kHideCursor);
    return hidden != std::string::npos && output.find(kShowCursor, hidden) == std::string::npos;
}

void expect_raw(const termios& mode) {
    EXPECT_EQ(mode.c_lflag & static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(mode.c_iflag & static_cast<tcflag_t>(ICRNL | IXON), 0u);
}

struct SuspendCase {
    const char* name;
    std::vector<std::string> args;
    std::string typed;  // after the prompt is back
    std::vector<PtyKey> keys;
    const char* answer;
    friend void PrintTo(const SuspendCase& c, std::ostream* os) { *os << c.name; }
};

class SuspendedPrompt : public testing::TestWithParam<SuspendCase> {};

TEST_P(SuspendedPrompt, GivesTheTerminalBackWhileStoppedAndTakesItAgainOnceContinued) {
    const auto& c = GetParam();
    const test_support::TempTree tree;
    PtyProcess pty(probe_job(c.args, tree.path("answer.txt")));
    ASSERT_TRUE(pty.wait_for("Question?"));

    pty.signal_foreground(SIGTSTP);
    ASSERT_TRUE(pty.wait_stopped());
    expect_mode_given_back(pty.terminal_mode());
    EXPECT_FALSE(leaves_cursor_hidden(pty.output()));

    pty.resume();
    ASSERT_TRUE(pty.wait_for("Question?")) << "not redrawn";
    expect_raw(pty.terminal_mode());
    const bool list = c.args.front() == "select" || c.args.front() == "multi";
    EXPECT_EQ(leaves_cursor_hidden(pty.output()), list);

    pty.type(c.typed);
    for (const PtyKey key : c.keys) pty.press(key);
    const auto status = pty.wait_exit();
    ASSERT_TRUE(status.has_value()) << pty.text();
    EXPECT_TRUE(status->success()) << pty.text();
    EXPECT_EQ(pty.stdout_text(), std::string("answer: ") + c.answer + "\n");
    // Nothing typed was echoed by the terminal: only the prompt shows it.
    if (c.args.front() == "password") {
        EXPECT_EQ(pty.output().find(c.typed), std::string::npos) << pty.output();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SuspendedPrompt,
    testing::Values(SuspendCase{"Password", {"password"}, "hunter2", {PtyKey::Enter}, "[hunter2]"},
                    SuspendCase{"Text", {"text"}, "kivi", {PtyKey::Enter}, "[kivi]"},
                    SuspendCase{"Confirm", {"confirm"}, "y", {PtyKey::Enter}, "yes"},
                    SuspendCase{"Select", {"select", "a", "b"}, "", {PtyKey::Down, PtyKey::Enter}, "1"},
                    SuspendCase{"MultiSelect", {"multi", "a", "b"}, "", {PtyKey::Space, PtyKey::Enter}, "0"}),
    [](const auto& info) { return info.param.name; });

TEST(SuspendedPrompt, TakesTheTerminalAgainAfterAStopItCouldNotCatch) {
    // SIGSTOP leaves the mode as it was; a shell then puts back its own mode
    // while it has the terminal, and only the SIGCONT tells the prompt.
    const test_support::TempTree tree;
    PtyProcess pty(probe_job({"select", "a", "b"}, tree.path("answer.txt")));
    ASSERT_TRUE(pty.wait_for("Question?"));

    pty.signal_foreground(SIGSTOP);
    ASSERT_TRUE(pty.wait_stopped());
    pty.set_terminal_mode(test_support::new_terminal_mode());
    pty.resume();
    ASSERT_TRUE(pty.wait_for("Question?")) << "not redrawn";
    expect_raw(pty.terminal_mode());

    pty.press(PtyKey::Down);
    pty.press(PtyKey::Enter);
    const auto status = pty.wait_exit();
    ASSERT_TRUE(status && status->success()) << pty.text();
    EXPECT_EQ(pty.stdout_text(), "answer: 1\n");
    // Nothing was written below the list meanwhile, so it was redrawn in
    // place: the answered question replaced all of it.
    EXPECT_EQ(pty.screen().text(), "? Question? b");
}

// While the prompt is stopped a shell writes below it; going on, the prompt is
// drawn afresh below those lines instead of over them.
TEST(SuspendedPrompt, IsDrawnAgainBelowWhatTheShellWroteWhileItWasStopped) {
    const test_support::TempTree tree;
    PtyProcess pty(probe_job({"select", "a", "b", "c"}, tree.path("answer.txt")));
    const std::string list = "? Question?\n> a\n  b\n  c\n↑↓ to move, enter to select, type to filter";
    ASSERT_TRUE(pty.wait_for_screen(list));

    pty.signal_foreground(SIGTSTP);
    ASSERT_TRUE(pty.wait_stopped());
    // The shell reports the stopped job and takes `fg`.
    const std::string shell = "[1]+  Stopped\n$ fg";
    pty.write_to_terminal("\r\n[1]+  Stopped\r\n$ fg\r\n");
    pty.resume();
    // The whole list again below the shell's lines, none of them erased.
    const std::string redrawn = list + "\n" + shell + "\n" + list;
    ASSERT_TRUE(pty.wait_for_screen(redrawn));
    EXPECT_EQ(pty.screen().text(), redrawn);

    pty.press(PtyKey::Down);
    pty.press(PtyKey::Enter);
    const auto status = pty.wait_exit();
    ASSERT_TRUE(status && status->success()) << pty.text();
    EXPECT_EQ(pty.stdout_text(), "answer: 1\n");
    // The answer replaced the list drawn last, and nothing above it.
    EXPECT_EQ(pty.screen().text(), list + "\n" + shell + "\n? Question? b");
}

TEST(SuspendedPrompt, AnIgnoredStopStaysIgnored) {
    // As under a shell without job control.
    const test_support::TempTree tree;
    PtyOptions options = probe_job({}, tree.path("answer.txt"));
    options.argv = {"/bin/sh", "-c", std::string("trap '' TSTP; exec ") + PROMPT_PROBE + " text"};
    PtyProcess pty(options);
    ASSERT_TRUE(pty.wait_for("Question?"));
    pty.signal_foreground(SIGTSTP);
    // Handled, the signal would have stopped the probe before it read the key.
    pty.type("x");
    ASSERT_TRUE(pty.wait_for_screen("? Question? x"));
    expect_raw(pty.terminal_mode());
    pty.press(PtyKey::Enter);
    const auto status = pty.wait_exit();
    ASSERT_TRUE(status && status->success()) << pty.text();
    EXPECT_EQ(pty.stdout_text(), "answer: [x]\n");
}

}  // namespace

}  // namespace unit_platform_term_prompt_suspend_test
