#pragma once
// What an open prompt changed on the terminal (its mode, a hidden cursor),
// kept where it can be put back when the program ends in the middle of the
// prompt: killed by a signal, or stopped by a failed write (see term/output).
//
// While a mode is held, every signal whose default action ends the program
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE, SIGABRT, the
// real-time signals, ...) runs a handler that puts the terminal back and then
// ends the program as the signal would have: the default action is restored
// and the signal raised again. A signal that is ignored stays ignored, and one
// that has a handler of its own keeps it.

#include <termios.h>

namespace platform::term {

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

}  // namespace platform::term
