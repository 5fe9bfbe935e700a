#pragma once
// Runs a program on a pseudo-terminal, as a user at a terminal would: the test
// waits for text to appear, types text and keys, and collects the exit status
// and everything the program wrote. The terminal merges stdout and stderr;
// stdout can go to a file instead when a test needs the streams apart.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/virtual_screen.hpp"

namespace test_support {

struct PtyOptions {
    std::vector<std::string> argv;  // argv[0] is the program; without a "/" it is looked up on PATH
    // The child's whole environment; none gives it the test's own.
    std::optional<std::map<std::string, std::string>> env;
    std::filesystem::path cwd;  // empty: the test's working directory
    unsigned short rows = 40;
    unsigned short columns = 120;
    // When set, stdout goes to this file (created or truncated) instead of the terminal.
    std::optional<std::filesystem::path> stdout_file;
    // Runs the program as a job-control shell runs a job: in a process group
    // of its own that is the terminal's foreground, under a session leader
    // that waits for it. SIGTSTP then stops the program (alone on the
    // terminal it would lead its own session, and the kernel drops SIGTSTP
    // for a group with no parent in its session outside it), and the process
    // the test waits on stops and continues with it: see wait_stopped() and
    // resume().
    bool job_control = false;
};

enum class PtyKey {
    Enter,
    Escape,
    CtrlC,
    CtrlD,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Space,
    Backspace,
    Delete,
    Tab
};

struct ExitStatus {
    bool exited = false;  // false: killed by a signal
    int code = -1;
    int signal = 0;
    bool success() const { return exited && code == 0; }
};

// The test's own environment as a map, to adjust and hand to PtyOptions::env.
std::map<std::string, std::string> current_environment();

// The mode a new pseudo-terminal starts in: echo, line editing and signal keys on.
termios new_terminal_mode();

class PtyProcess {
public:
    // Starts the program, with every signal at its default action (whatever
    // the test runner ignores). Throws std::runtime_error when no terminal can be
    // made or the process cannot be forked (a program that cannot be run
    // exits with status 127 after saying why on the terminal).
    explicit PtyProcess(PtyOptions options);
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;
    // Kills the program if it still runs.
    ~PtyProcess();

    // Waits until `text` appears in the output (escapes and carriage returns
    // removed) after the point the previous successful wait matched, and moves
    // that point past it. On timeout the failure shows what was seen.
    testing::AssertionResult wait_for(std::string_view text,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until the emulated screen shows `text`.
    testing::AssertionResult wait_for_screen(std::string_view text,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Types the text, reading what the program writes meanwhile (a long text
    // may fill the terminal both ways). What the program has not taken within
    // the timeout is not typed.
    void type(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    void press(PtyKey key);
    // Closes the terminal: the program sees a hang-up.
    void close();

    // The terminal's mode as the program's side of it has it now.
    termios terminal_mode() const;
    // Sets it, as a shell does while it has the terminal.
    void set_terminal_mode(const termios& mode);
    // Writes on the program's side of the terminal, as another program there
    // does (a shell while the program is stopped): read back as output.
    void write_to_terminal(std::string_view text);
    // Sends a signal to the terminal's foreground process group, as a
    // terminal does for Ctrl-Z when that raises a signal.
    void signal_foreground(int signal);
    // Waits until the program has stopped, reading its output meanwhile and
    // then what it wrote before it stopped.
    testing::AssertionResult wait_stopped(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Continues the stopped program, as `fg` does.
    void resume();

    // Reads the rest of the output and waits for the program to end; none on timeout.
    std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Everything written to the terminal so far, as written.
    const std::string& output() const { return output_; }
    // The same without escapes and carriage returns.
    std::string text() const;
    // What the terminal shows.
    const VirtualScreen& screen() const { return screen_; }
    // What went to PtyOptions::stdout_file (read after the program ended).
    std::string stdout_text() const;

private:
    // Reads what is available within the timeout; false when nothing came.
    bool read_some(std::chrono::milliseconds timeout);

    PtyOptions options_;
    pid_t pid_ = -1;
    int master_ = -1;
    bool eof_ = false;
    std::optional<ExitStatus> status_;
    std::string output_;
    size_t matched_ = 0;  // position in text() after the last match
    VirtualScreen screen_;
};

}  // namespace test_support
