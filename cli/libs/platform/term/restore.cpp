#include "platform/term/restore.hpp"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>

namespace platform::term {

namespace {

constexpr char kShowCursor[] = "\x1b[?25h";

// Whether a signal's default action ends the program (terminating it, with or
// without a core dump). The others are ignored by default (SIGCHLD, SIGURG,
// SIGWINCH), continue or stop it (SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU), or
// cannot be caught (SIGKILL, SIGSTOP).
bool ends_program_by_default(int signal) {
    switch (signal) {
        case SIGCHLD:
        case SIGURG:
        case SIGWINCH:
        case SIGCONT:
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
        case SIGKILL:
        case SIGSTOP: return false;
        default: return true;
    }
}

// Read from signal handlers: plain data written before the flag that publishes it.
struct Held {
    int fd = -1;
    termios mode{};
    // The signals whose handling was taken over here, to be given back.
    std::array<bool, NSIG> taken{};
};

Held held;
std::atomic<bool> mode_held{false};
std::atomic<bool> cursor_hidden{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used from signal handlers");

extern "C" void restore_then_end(int signal) {
    restore_terminal();
    ::signal(signal, SIG_DFL);
    // Delivered as soon as the handler returns, to the program as it was when
    // the signal came: the core of a fault (SIGSEGV) shows where it happened.
    ::raise(signal);
}

}  // namespace

void hold_terminal_mode(int fd, const termios& mode) {
    held.fd = fd;
    held.mode = mode;
    mode_held.store(true);
    struct sigaction action {};
    action.sa_handler = restore_then_end;
    // One handler at a time: a second signal waits until the first has ended the program.
    sigfillset(&action.sa_mask);
    for (int signal = 1; signal <= SIGRTMAX && signal < NSIG; ++signal) {
        if (!ends_program_by_default(signal)) continue;
        struct sigaction current {};
        // Fails for the signals the C library keeps for itself.
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        // A signal the user chose to ignore (nohup) stays ignored, and one
        // that someone else handles (a sanitizer's fault handler) stays theirs.
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        held.taken[signal] = ::sigaction(signal, &action, nullptr) == 0;
    }
}

void release_terminal_mode() {
    for (int signal = 1; signal < NSIG; ++signal) {
        if (held.taken[signal]) ::signal(signal, SIG_DFL);
        held.taken[signal] = false;
    }
    mode_held.store(false);
}

void set_cursor_hidden(bool hidden) { cursor_hidden.store(hidden); }

void restore_terminal() {
    if (cursor_hidden.load()) {
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kShowCursor, sizeof kShowCursor - 1);
    }
    // TCSANOW: waiting for output to drain could block on a terminal nobody reads.
    if (mode_held.load()) ::tcsetattr(held.fd, TCSANOW, &held.mode);
}

}  // namespace platform::term
