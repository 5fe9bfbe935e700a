/*
 * Runs a test body in a forked child and returns the child's exit code. Both entry points share
 * one fork-and-wait helper, and the unprivileged one first has a root child drop to user and group
 * 65534.
 */
#include "support/child_process.hpp"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {
namespace {

int run(const std::function<int()>& body, bool drop_privileges) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (drop_privileges && ::geteuid() == 0) {
            // Groups and gid have to change before uid, because after setuid the process may no
            // longer change them. Any failure here ends the child with 254.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(254);
        }
        ::_exit(body() & 0xFF);
    }
    int status = 0;
    // A child killed by a signal gives -1, as does a failed wait.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

int run_in_child(const std::function<int()>& body) { return run(body, false); }

int run_unprivileged(const std::function<int()>& body) { return run(body, true); }

}  // namespace test_support
