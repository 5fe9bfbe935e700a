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

#include <string>
#include <string_view>

namespace platform::term {

// Writes text and a newline to stdout.
void print_line(std::string_view text);
// Writes text and a newline to stderr, after flushing stdout.
void eprint_line(std::string_view text);
// Writes text without a newline (prompts, partial lines).
void print(std::string_view text);
void eprint(std::string_view text);
void flush();

// Draws the live line on stderr, replacing the one shown. The text must not
// hold a newline. Meant for a terminal: it moves the cursor with escapes.
void show_live_line(std::string text);
// Erases the live line.
void clear_live_line();
// Replaces the live line by `text` and leaves that standing as an ordinary
// line of stderr; no live line is shown afterwards.
void keep_live_line(std::string text);

}  // namespace platform::term
