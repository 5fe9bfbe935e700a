/*
 * Tests term::OutputBatch, which holds stdout lines written through term::print_line until the
 * batch ends. Each test runs its writes in a child whose stdout and stderr share one append-mode
 * file, so the file's size and text show what had reached it and in what order. One test checks
 * that a batch holds its output until it closes. Another checks that stdout and stderr keep the
 * order they were written in, across nested batches and explicit flushes. A third checks that a
 * batch writes out once a large amount is held.
 */
#include "platform/term/output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/bounded_child.hpp"
#include "support/file_facts.hpp"
#include "support/temp_tree.hpp"

namespace unit_platform_term_output_test {

namespace {

namespace term = platform::term;

// Runs `write` in a child whose stdout and stderr both go to one file; gives
// the file's text, after what `write` gave.
std::string both_streams(const std::filesystem::path& file, const std::function<std::string()>& write) {
    const auto seen = test_support::run_bounded([&] {
        // Flushing every stdio stream before the redirect keeps text buffered before the child
        // started from later landing in the file.
        std::fflush(nullptr);
        // O_APPEND makes both redirected descriptors write at the file's end, so stdout and stderr
        // bytes interleave in the order written instead of overwriting each other; O_TRUNC gives
        // each run an empty file.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
        return write();
    });
    // The child's result and the file's text are joined with "|", so one comparison checks both; a
    // child that gives no value shows the failure marker instead.
    return seen.value_or("<child failed>") + "|" + test_support::file_content(file);
}

std::string size_of(const std::filesystem::path& file) {
    // Zero-initialised, so a stat that fails reports a size of "0".
    struct stat st {};
    ::stat(file.c_str(), &st);
    return std::to_string(st.st_size);
}

TEST(OutputBatch, HoldsStdoutLinesUntilItEnds) {
    test_support::TempTree tree;
    const auto file = tree.path("out.txt");
    const std::string seen = both_streams(file, [&] {
        std::string sizes;
        {
            const term::OutputBatch batch;
            term::print_line("one");
            term::print_line("two");
            // Taken while the batch is open: both lines are still held, so the size is 0.
            sizes += size_of(file) + ",";
        }
        // After the batch, "one\n" and "two\n" are 4 bytes each, giving 8.
        sizes += size_of(file);
        return sizes;
    });
    EXPECT_EQ(seen, "0,8|one\ntwo\n");
}

TEST(OutputBatch, KeepsTheOrderOfStdoutAndStderr) {
    test_support::TempTree tree;
    const std::string seen = both_streams(tree.path("out.txt"), [] {
        {
            const term::OutputBatch outer;
            term::print_line("out 1");
            term::eprint_line("err 1");
            {
                const term::OutputBatch inner;
                term::print("out ");
                term::print_line("2");
            }
            term::print_line("out 3");
            term::flush();
            term::print_line("out 4");
        }
        term::print_line("out 5");
        // Outside a batch, lines to a file wait in stdio's buffer until the
        // next flush (stderr output or the end of the program).
        term::flush();
        return std::string();
    });
    // The child returns an empty string, so the text starts with "|". "err 1" lands between "out
    // 1" and "out 2", so stdout held by the batch was written out before the stderr line went
    // through.
    EXPECT_EQ(seen, "|out 1\nerr 1\nout 2\nout 3\nout 4\nout 5\n");
}

TEST(OutputBatch, WritesOutWhenMuchIsHeld) {
    test_support::TempTree tree;
    const auto file = tree.path("out.txt");
    // Each line is 999 bytes plus the newline, 1000 in all, so the 200 lines come to 200,000
    // bytes.
    const std::string line(999, 'x');
    const std::string seen = both_streams(file, [&] {
        const term::OutputBatch batch;
        for (int i = 0; i < 200; ++i) term::print_line(line);
        // Measured while the batch is still open: at least half of the 200,000 bytes must already
        // be in the file.
        return std::to_string(std::stoul(size_of(file)) >= 100'000);
    });
    EXPECT_EQ(seen.substr(0, 2), "1|");
    // "1|" is 2 characters, followed by all 200 lines of 1000 bytes.
    EXPECT_EQ(seen.size(), 2 + 200 * 1000u);
}

}  // namespace

}  // namespace unit_platform_term_output_test
