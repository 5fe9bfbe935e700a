#include "support/bounded_child.hpp"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace test_support {
namespace {

bool write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The address space the process uses already (from /proc/self/statm, in pages).
std::size_t address_space_in_use() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

bool limits_address_space() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return true;
#endif
}

std::vector<std::string> with_address_space_limit(std::vector<std::string> argv, std::size_t bytes) {
    if (!limits_address_space()) return argv;
    std::vector<std::string> wrapped = {"/bin/sh", "-c",
                                        "ulimit -v " + std::to_string(bytes / 1024) + " && exec \"$0\" \"$@\""};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

std::optional<std::string> run_bounded(const std::function<std::string()>& fn, ChildBounds bounds) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(static_cast<unsigned>(bounds.time.count()));
        if (limits_address_space()) {
            const rlim_t most = address_space_in_use() + bounds.address_space;
            const rlimit limit{most, most};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
        }
        // Nothing may leave the child but its exit: an exception would go on
        // to run the rest of the test program here.
        try {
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
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

}  // namespace test_support
