#pragma once
// Raw mode on a terminal, while a prompt reads keys.

#include <memory>

#include "platform/error.hpp"

namespace platform::term {

// Puts a terminal into raw mode (no echo, no line buffering, Ctrl-C read as a
// key instead of raising a signal) and puts the previous mode back when it
// goes away. Output processing stays on, so "\n" still starts a new row.
// The previous mode is held (term/restore) while it is on, so that a signal
// ending or stopping the program puts it back too.
class RawMode {
public:
    static Result<std::unique_ptr<RawMode>> enable(int fd);
    // Switches to raw mode again, after a stop gave the terminal back. Run in
    // the background, it waits (stopped by SIGTTOU) until the program is
    // brought to the foreground.
    Status set_again();
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
    ~RawMode();

private:
    struct Saved;
    RawMode(int fd, std::unique_ptr<Saved> saved);
    int fd_;
    std::unique_ptr<Saved> saved_;
};

}  // namespace platform::term
