#include "platform/term/tty.hpp"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <system_error>

#include "platform/error.hpp"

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

namespace {

// How long the rest of an escape sequence may take to arrive.
constexpr int kSequenceWaitMs = 50;

}  // namespace

struct RawMode::Saved {
    termios mode;
};

RawMode::RawMode(int fd, std::unique_ptr<Saved> saved) : fd_(fd), saved_(std::move(saved)) {}

Result<std::unique_ptr<RawMode>> RawMode::enable(int fd) {
    auto saved = std::make_unique<Saved>();
    if (::tcgetattr(fd, &saved->mode) != 0) return fail(os_error(errno));
    termios raw = saved->mode;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Held before the switch, so that a signal arriving at any point finds it.
    hold_terminal_mode(fd, saved->mode);
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
        const int error = errno;
        release_terminal_mode();
        return fail(os_error(error));
    }
    return std::unique_ptr<RawMode>(new RawMode(fd, std::move(saved)));
}

RawMode::~RawMode() {
    // TCSANOW: waiting for output to drain could block on a terminal nobody reads.
    ::tcsetattr(fd_, TCSANOW, &saved_->mode);
    release_terminal_mode();
}

Result<Key> KeyReader::next() {
    while (true) {
        if (!pending_.empty()) {
            if (auto decoded = decode_key(pending_, false)) {
                pending_.erase(0, decoded->length);
                return decoded->key;
            }
            // The start of a sequence: give the rest a moment to arrive.
            pollfd watch{fd_, POLLIN, 0};
            const int ready = ::poll(&watch, 1, kSequenceWaitMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                auto decoded = decode_key(pending_, true);
                pending_.erase(0, decoded->length);
                return decoded->key;
            }
        }
        char buffer[256];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            pending_.append(buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A terminal that hangs up reports EIO rather than the end of input.
        if (n == 0 || errno == EIO) {
            return fail(Error("The input device was closed", std::make_error_code(std::errc::io_error)));
        }
        return fail(os_error(errno));
    }
}

}  // namespace platform::term
