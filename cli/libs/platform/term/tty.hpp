#pragma once
// The input side of a terminal: raw mode while a prompt reads keys, and the
// reader that turns the bytes the terminal sends into keys.

#include <termios.h>

#include <memory>
#include <string>

#include "platform/error.hpp"
#include "platform/term/keys.hpp"

namespace platform::term {

// What an open prompt changed on the terminal, kept where it can be put back
// when the program ends in the middle of the prompt: killed by SIGTERM or
// SIGHUP, or stopped by a failed write (see term_output).
//
// While a mode is held, SIGTERM and SIGHUP (unless they are ignored) run a
// handler that puts the terminal back and then ends the program as the signal
// would have: the default action is restored and the signal raised again.

// Remembers the mode to put back on fd and installs the signal handlers.
// One mode at a time: prompts are not nested.
void hold_terminal_mode(int fd, const termios& mode);
// Forgets the mode and puts the previous handling of the signals back.
void release_terminal_mode();
// Tells whether the cursor (on stderr) is hidden, to be shown again.
void set_cursor_hidden(bool hidden);
// Puts back what is held, now: shows the cursor and restores the mode.
// Async-signal-safe.
void restore_terminal();

// Puts a terminal into raw mode (no echo, no line buffering, Ctrl-C read as a
// key instead of raising a signal) and puts the previous mode back when it
// goes away. Output processing stays on, so "\n" still starts a new row.
// SIGTERM and SIGHUP while it is on put the previous mode back before they
// end the program (term_restore).
class RawMode {
public:
    static Result<std::unique_ptr<RawMode>> enable(int fd);
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
    ~RawMode();

private:
    struct Saved;
    RawMode(int fd, std::unique_ptr<Saved> saved);
    int fd_;
    std::unique_ptr<Saved> saved_;
};

class KeyReader {
public:
    explicit KeyReader(int fd) : fd_(fd) {}
    // Blocks until the next key. An Escape byte is a key of its own when
    // nothing follows it within a short moment. Fails when the input ends
    // ("The input device was closed") or cannot be read.
    Result<Key> next();

private:
    int fd_;
    std::string pending_;
};

}  // namespace platform::term
