// The spinner and the live line of term_output with stdout and stderr sent to
// a file, as when the program's output is not a terminal.

#include "platform/term/spinner.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "platform/term/output.hpp"
#include "support/file_facts.hpp"
#include "support/virtual_screen.hpp"

namespace unit_platform_term_spinner_test {

namespace {

namespace term = platform::term;
using namespace std::chrono_literals;

// Sends fds 1 and 2 into one file for the lifetime of the object.
class CapturedOutput {
public:
    // mkstemp rewrites the trailing X's in place and opens the file, so path_ is taken from
    // pattern only after the call. Flushing before dup2 keeps text already buffered in stdio from
    // landing in the capture file.
    CapturedOutput() {
        std::string pattern = std::string(testing::TempDir()) + "kivi_output_XXXXXX";
        file_ = ::mkstemp(pattern.data());
        path_ = pattern;
        std::fflush(stdout);
        std::fflush(stderr);
        saved_out_ = ::dup(STDOUT_FILENO);
        saved_err_ = ::dup(STDERR_FILENO);
        ::dup2(file_, STDOUT_FILENO);
        ::dup2(file_, STDERR_FILENO);
    }
    // Restores first, so the real descriptors are back before the capture file is closed and
    // unlinked.
    ~CapturedOutput() {
        restore();
        ::close(file_);
        ::unlink(path_.c_str());
    }
    // Restoring also flushes stdio, so every byte written so far is in the file before it is read.
    // Any writes after this go to the real outputs.
    std::string text() {
        restore();
        return test_support::file_content(path_);
    }

private:
    void restore() {
        // saved_out_ at -1 marks that restoring already happened, so text() followed by the
        // destructor restores only once.
        if (saved_out_ < 0) return;
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(saved_out_, STDOUT_FILENO);
        ::dup2(saved_err_, STDERR_FILENO);
        ::close(saved_out_);
        ::close(saved_err_);
        saved_out_ = saved_err_ = -1;
    }

    int file_ = -1;
    std::string path_;
    int saved_out_ = -1;
    int saved_err_ = -1;
};

// Off a terminal, the spinner's ticking message never reaches the file. Only the print_line text
// and the finish message appear, in that order.
TEST(SpinnerOffTerminal, ShowsOnlyTheFinishLine) {
    CapturedOutput output;
    {
        term::Spinner spinner;
        spinner.set_message("检查 KivAI 凭据...");
        spinner.enable_steady_tick(5ms);
        // Sleeping long enough for several 5ms ticks means any tick that wrote output would show
        // up in the file.
        std::this_thread::sleep_for(30ms);
        term::print_line("progress");
        spinner.finish_with_message("✅ done");
    }
    EXPECT_EQ(output.text(), "progress\n✅ done\n");
}

// Neither finish_and_clear nor destroying an unfinished spinner writes anything when output is not
// a terminal.
TEST(SpinnerOffTerminal, ClearedOrDroppedShowsNothing) {
    CapturedOutput output;
    {
        term::Spinner cleared;
        cleared.set_message("working");
        cleared.enable_steady_tick(5ms);
        std::this_thread::sleep_for(20ms);
        cleared.finish_and_clear();
        term::Spinner dropped;
        dropped.set_message("working");
        dropped.enable_steady_tick(5ms);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(output.text(), "");
}

// The captured bytes are replayed through an 80-column VirtualScreen, so the test checks what
// would be visible rather than the raw bytes. Lines from print_line and eprint_line end up above
// the live line, and keep_live_line turns the live line into lasting output.
TEST(LiveLine, OtherOutputGoesAboveIt) {
    CapturedOutput output;
    term::show_live_line("⠁ waiting");
    term::print_line("first");
    term::show_live_line("⠂ waiting");
    term::eprint_line("second");
    term::keep_live_line("  finished");
    term::print_line("third");
    test_support::VirtualScreen screen(80);
    screen.feed(output.text());
    EXPECT_EQ(screen.text(), "first\nsecond\n  finished\nthird");
}

TEST(LiveLine, ClearedLineLeavesNothing) {
    CapturedOutput output;
    term::print_line("before");
    // The line is longer than 80 columns, so if it were drawn and only one row cleared, a leftover
    // row would show on the replayed screen.
    term::show_live_line(
        "⠁ a spinner line long enough to wrap on a narrow terminal of eighty columns, surely it wraps");
    term::clear_live_line();
    term::print_line("after");
    test_support::VirtualScreen screen(80);
    screen.feed(output.text());
    EXPECT_EQ(screen.text(), "before\nafter");
}

}  // namespace

}  // namespace unit_platform_term_spinner_test
