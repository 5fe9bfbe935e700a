#include "platform/term_output.hpp"

#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "platform/term_width.hpp"

namespace platform::term {
namespace {

std::mutex& output_mutex() {
    static std::mutex m;
    return m;
}

struct LiveLine {
    std::string text;
    bool shown = false;
};

// Guarded by output_mutex().
LiveLine& live_line() {
    static LiveLine line;
    return line;
}

// Asked once: what stdout is does not change while the program runs.
bool stdout_is_terminal() {
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    return terminal;
}

void write_all(std::FILE* file, std::string_view text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file);
}

// Moves to the start of the live line's first row and erases to the end of
// the screen. The line may have wrapped over several rows.
void erase_live_line() {
    const LiveLine& live = live_line();
    if (!live.shown) return;
    const size_t rows = row_count(live.text, terminal_columns(STDERR_FILENO));
    std::string erase = "\r";
    if (rows > 1) erase += "\x1b[" + std::to_string(rows - 1) + "A";
    erase += "\x1b[J";
    write_all(stderr, erase);
    std::fflush(stderr);
}

void redraw_live_line() {
    const LiveLine& live = live_line();
    if (!live.shown) return;
    write_all(stderr, live.text);
    std::fflush(stderr);
}

// Runs a write with the live line out of the way.
template <class Write>
void around_live_line(Write write) {
    std::lock_guard lock(output_mutex());
    erase_live_line();
    write();
    redraw_live_line();
}

}  // namespace

void print(std::string_view text) {
    around_live_line([&] {
        write_all(stdout, text);
        std::fflush(stdout);
    });
}

void print_line(std::string_view text) {
    around_live_line([&] {
        write_all(stdout, text);
        std::fputc('\n', stdout);
        // A terminal shows each line at once; a file or a pipe takes them in
        // larger writes (stderr output and the live line flush them first).
        if (stdout_is_terminal() || live_line().shown) std::fflush(stdout);
    });
}

void eprint(std::string_view text) {
    around_live_line([&] {
        std::fflush(stdout);
        write_all(stderr, text);
        std::fflush(stderr);
    });
}

void eprint_line(std::string_view text) {
    around_live_line([&] {
        std::fflush(stdout);
        write_all(stderr, text);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    });
}

void flush() {
    std::lock_guard lock(output_mutex());
    std::fflush(stdout);
    std::fflush(stderr);
}

void show_live_line(std::string text) {
    std::lock_guard lock(output_mutex());
    std::fflush(stdout);
    erase_live_line();
    LiveLine& live = live_line();
    live.text = std::move(text);
    live.shown = true;
    redraw_live_line();
}

void clear_live_line() {
    std::lock_guard lock(output_mutex());
    erase_live_line();
    live_line() = LiveLine{};
}

void keep_live_line(std::string text) {
    std::lock_guard lock(output_mutex());
    std::fflush(stdout);
    erase_live_line();
    write_all(stderr, text);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    live_line() = LiveLine{};
}

}  // namespace platform::term
