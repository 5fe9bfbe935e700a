#pragma once
// The program's two output streams. stdout is line-buffered on a terminal
// (elsewhere lines go out in larger writes) and always flushed before anything
// reaches stderr, so lines keep the order in which they were written even when
// both streams share one pipe.
//
// A live line (a spinner's) sits at the bottom of stderr and is redrawn in
// place. While one is shown, every other write clears it first and draws it
// again after, so it never mixes with other output. All writing, live line
// included, happens under one lock.
//
// Text is written safe for a terminal: its control characters are shown
// escaped, the program's own style escapes aside (term_control_escape).
//
// A write that fails (a full disk, a closed stream) ends the program with
// status 1 at once, after the one line "Error: failed to write to standard
// output: <reason>" on stderr when it was stdout that failed. The terminal
// is put back first if a prompt changed it.

#include <string>
#include <string_view>

namespace platform::term {

// Writes text and a newline to stdout.
void print_line(std::string_view text);
// Writes an empty line, then text and a newline, to stdout: how most
// headings and notices are set off from what came before.
void print_after_empty_line(std::string_view text);
// Writes text and a newline to stderr, after flushing stdout.
void eprint_line(std::string_view text);
// Writes text without a newline (prompts, partial lines).
void print(std::string_view text);
void eprint(std::string_view text);
void flush();

// While one lives, lines for stdout are held and written in large blocks
// rather than each on its own: for runs that print a line for each of
// thousands of files. What is held goes out before anything is written to
// stderr or drawn on the terminal, on flush(), when much is held and when the
// last batch ends, so the order of all lines stays the order of writing.
// Batches may nest.
class OutputBatch {
public:
    OutputBatch();
    ~OutputBatch();
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;
};

// Writes bytes to stderr exactly as given: the terminal layer's own drawing
// (cursor moves, erasing). Text inside must have been through escape_controls.
void draw_on_terminal(std::string_view bytes);

// Draws the live line on stderr, replacing the one shown. The text must not
// hold a newline. Meant for a terminal: it moves the cursor with escapes.
void show_live_line(const std::string& text);
// Erases the live line.
void clear_live_line();
// Replaces the live line by `text` and leaves that standing as an ordinary
// line of stderr; no live line is shown afterwards.
void keep_live_line(const std::string& text);

}  // namespace platform::term
