/*
 * Forks a child that runs an optional preparation step and then a function, and sends the
 * function's text back to the parent through a pipe. The parent reads until end of file before it
 * waits, so a child writing more than the pipe holds never blocks. Any nonzero exit (prepare
 * refused, write failed, exception) or a signal yields no text.
 */
#include "support/forked_child.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace test_support {
namespace {

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // Zero or an error (a closed reader, say) gives up. The partial text is then reported
        // through exit status 1.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::string> run_in_child(const std::function<std::string()>& fn, const std::function<bool()>& prepare) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        ::close(fds[0]);
        // Nothing may leave the child but its exit: an exception would go on
        // to run the rest of the test program here.
        try {
            // Exit codes tell the failures apart: 3 when prepare refuses, 1 when the text could
            // not be written, 2 when something threw.
            if (prepare && !prepare()) ::_exit(3);
            const bool ok = write_all(fds[1], fn());
            ::_exit(ok ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // End of file or a read error ends the loop. The child's exit status then decides whether
        // the text counts.
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    // Retries only on EINTR. A wait that fails otherwise leaves status at 0, which reads as a
    // normal exit with code 0.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The text is returned only for exit code 0, so partial text from a failed write is discarded.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

}  // namespace test_support
