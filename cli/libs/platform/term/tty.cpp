#include "platform/term/tty.hpp"

#include <termios.h>

#include <cerrno>

#include "platform/term/restore.hpp"

namespace platform::term {

struct RawMode::Saved {
    termios mode;
    termios raw;
};

RawMode::RawMode(int fd, std::unique_ptr<Saved> saved) : fd_(fd), saved_(std::move(saved)) {}

Result<std::unique_ptr<RawMode>> RawMode::enable(int fd) {
    auto saved = std::make_unique<Saved>();
    if (::tcgetattr(fd, &saved->mode) != 0) return fail(os_error(errno));
    saved->raw = saved->mode;
    termios& raw = saved->raw;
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

Status RawMode::set_again() {
    while (::tcsetattr(fd_, TCSANOW, &saved_->raw) != 0) {
        if (errno != EINTR) return fail(os_error(errno));
    }
    return {};
}

RawMode::~RawMode() {
    // TCSANOW: waiting for output to drain could block on a terminal nobody reads.
    ::tcsetattr(fd_, TCSANOW, &saved_->mode);
    release_terminal_mode();
}

}  // namespace platform::term
