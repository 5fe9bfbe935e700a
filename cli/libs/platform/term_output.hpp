#pragma once
// The program's two output streams. stdout is line-buffered and flushed before
// anything reaches stderr, so lines keep the order in which they were written
// even when both streams share one pipe.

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

}  // namespace platform::term
