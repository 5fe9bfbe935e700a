#include "platform/term/restore.hpp"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>

namespace platform::term {

namespace {

constexpr std::array kEndingSignals = {SIGTERM, SIGHUP};
constexpr char kShowCursor[] = "\x1b[?25h";

// Read from signal handlers: plain data written before the flag that publishes it.
struct Held {
    int fd = -1;
    termios mode{};
    std::array<struct sigaction, kEndingSignals.size()> previous{};
    std::array<bool, kEndingSignals.size()> installed{};
};

Held held;
std::atomic<bool> mode_held{false};
std::atomic<bool> cursor_hidden{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used from signal handlers");

extern "C" void restore_then_end(int signal) {
    restore_terminal();
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered as soon as the handler returns
}

}  // namespace

void hold_terminal_mode(int fd, const termios& mode) {
    held.fd = fd;
    held.mode = mode;
    mode_held.store(true);
    for (size_t i = 0; i < kEndingSignals.size(); ++i) {
        struct sigaction current {};
        if (::sigaction(kEndingSignals[i], nullptr, &current) != 0) continue;
        // A signal the user chose to ignore (nohup) stays ignored.
        if (current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = restore_then_end;
        sigemptyset(&action.sa_mask);
        for (const int other : kEndingSignals) sigaddset(&action.sa_mask, other);
        held.installed[i] = ::sigaction(kEndingSignals[i], &action, &held.previous[i]) == 0;
    }
}

void release_terminal_mode() {
    for (size_t i = 0; i < kEndingSignals.size(); ++i) {
        if (held.installed[i]) ::sigaction(kEndingSignals[i], &held.previous[i], nullptr);
        held.installed[i] = false;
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
