#include "platform/term/restore.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace platform::term {

namespace {

constexpr char kShowCursor[] = "\x1b[?25h";

// What continued_fd() carries: one byte for each time the program went on.
constexpr char kContinuedInPlace = 'c';
constexpr char kContinuedAfterStop = 's';

extern "C" void restore_then_end(int signal);
extern "C" void restore_then_stop(int signal);
extern "C" void tell_continued(int signal);

// The handler a signal gets while a mode is held; none for the signals left
// alone: those ignored by default (SIGCHLD, SIGURG, SIGWINCH), those that stop
// the program only when it reads or writes the terminal from the background
// (SIGTTIN, SIGTTOU: a prompt has not changed the terminal then), and those
// that cannot be caught (SIGKILL, SIGSTOP). Every other signal ends the
// program by default (terminating it, with or without a core dump).
using Handler = void (*)(int);
Handler handler_while_held(int signal) {
    switch (signal) {
        case SIGTSTP: return restore_then_stop;
        case SIGCONT: return tell_continued;
        case SIGCHLD:
        case SIGURG:
        case SIGWINCH:
        case SIGTTIN:
        case SIGTTOU:
        case SIGKILL:
        case SIGSTOP: return nullptr;
        default: return restore_then_end;
    }
}

// Read from signal handlers: plain data written before the flag that publishes it.
struct Held {
    int fd = -1;
    termios mode{};
    // The signals whose handling was taken over here, to be given back.
    std::array<bool, NSIG> taken{};
    // Read and write ends of continued_fd(), made once and kept open.
    std::array<int, 2> continued_pipe{-1, -1};
};

Held held;
std::atomic<bool> mode_held{false};
std::atomic<bool> cursor_hidden{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used from signal handlers");

void tell_prompt(char what) {
    // Non-blocking: a pipe already full has told the prompt enough.
    [[maybe_unused]] const ssize_t written = ::write(held.continued_pipe[1], &what, 1);
}

extern "C" void restore_then_end(int signal) {
    restore_terminal();
    ::signal(signal, SIG_DFL);
    // Delivered as soon as the handler returns, to the program as it was when
    // the signal came: the core of a fault (SIGSEGV) shows where it happened.
    ::raise(signal);
}

extern "C" void restore_then_stop(int signal) {
    const int saved_errno = errno;
    restore_terminal();
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    struct sigaction ours {};
    ::sigaction(signal, &stop, &ours);
    // Raised while the handler blocks it, and delivered as it is unblocked:
    // the program stops there, and goes on from there once continued. In a
    // process group that no shell of the session looks after, the kernel
    // drops the signal instead, and the program goes on at once.
    ::raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::sigaction(signal, &ours, nullptr);
    tell_prompt(kContinuedAfterStop);
    errno = saved_errno;
}

extern "C" void tell_continued(int /*signal*/) {
    const int saved_errno = errno;
    tell_prompt(kContinuedInPlace);
    errno = saved_errno;
}

bool make_continued_pipe() {
    if (held.continued_pipe[0] >= 0) return true;
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) != 0) return false;
    held.continued_pipe = ends;
    return true;
}

}  // namespace

void hold_terminal_mode(int fd, const termios& mode) {
    held.fd = fd;
    held.mode = mode;
    mode_held.store(true);
    // Without the pipe the prompt could not be told to set its mode again
    // after a stop, so stopping is left as it was.
    const bool can_continue = make_continued_pipe();
    take_continued();  // from an earlier prompt
    for (int signal = 1; signal <= SIGRTMAX && signal < NSIG; ++signal) {
        const Handler handler = handler_while_held(signal);
        if (handler == nullptr) continue;
        if (handler != restore_then_end && !can_continue) continue;
        struct sigaction current {};
        // Fails for the signals the C library keeps for itself.
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        // A signal the user chose to ignore (nohup, or SIGTSTP under a shell
        // without job control) stays ignored, and one that someone else
        // handles (a sanitizer's fault handler) stays theirs.
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = handler;
        // One handler at a time: a second signal waits until the first has
        // ended the program, or has stopped it and seen it continued.
        sigfillset(&action.sa_mask);
        // The program goes on after these: the calls they interrupted start again.
        if (handler != restore_then_end) action.sa_flags = SA_RESTART;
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

int continued_fd() { return held.continued_pipe[0]; }

Continued take_continued() {
    Continued continued = Continued::No;
    if (held.continued_pipe[0] < 0) return continued;
    std::array<char, 64> bytes{};
    while (true) {
        const ssize_t n = ::read(held.continued_pipe[0], bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return continued;
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[static_cast<size_t>(i)] == kContinuedAfterStop) {
                continued = Continued::AfterStop;
            } else if (continued == Continued::No) {
                continued = Continued::InPlace;
            }
        }
    }
}

}  // namespace platform::term
