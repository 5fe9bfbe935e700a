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
//
// Stopping and continuing are handled the same way, as line editors do. A
// SIGTSTP (sent from outside: Ctrl-Z is a key in raw mode) puts the terminal
// back and stops the program with the signal's default action. Once the
// program goes on, after that stop or after any other SIGCONT, the prompt is
// told through continued_fd(): it sets its mode again (which waits for the
// terminal's foreground, if the program was continued in the background),
// hides the cursor again and redraws.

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

// How the program went on while a mode was held, since last asked.
enum class Continued {
    No,
    // Continued by a SIGCONT alone (after a SIGSTOP, say): the prompt is still
    // where it was drawn.
    InPlace,
    // Went on after a SIGTSTP gave the terminal back: a shell has likely
    // written below the prompt meanwhile, so it is drawn afresh on the row the
    // cursor is on.
    AfterStop,
};
// Becomes readable when the program went on, for a key reader to wait on
// along with the keys; -1 when it could not be made.
int continued_fd();
// Empties continued_fd() and tells what happened.
Continued take_continued();

}  // namespace platform::term
