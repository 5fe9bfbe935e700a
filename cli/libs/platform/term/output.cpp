#include "platform/term/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "platform/term/restore.hpp"
#include "platform/term/style.hpp"
#include "platform/term/width.hpp"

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

// Lines for stdout held by OutputBatch. Guarded by output_mutex().
struct HeldOutput {
    int batches = 0;
    std::string text;
};

HeldOutput& held_output() {
    static HeldOutput held;
    return held;
}

// Held text is written out once this much has gathered.
constexpr std::size_t kHeldLimit = std::size_t{64} << 10;

std::string safe_for(Stream stream, std::string_view text) { return escape_controls(text, color_enabled(stream)); }

// Output that cannot be written is lost: going on as if it had been read
// would report success for a run nobody saw. The program ends at once, from
// whatever thread wrote, without running destructors that other threads may
// still be using; the terminal is put back first if a prompt changed it.
[[noreturn]] void end_after_lost_output(std::FILE* file, int error) {
    restore_terminal();
    if (file == stdout) {
        const std::string message =
            "Error: failed to write to standard output: " + std::generic_category().message(error) + "\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message.data(), message.size());
    }
    std::_Exit(1);
}

// Pushes out what the stream holds; a failed write, now or since the last
// check, ends the program.
void flush_checked(std::FILE* file) {
    if (std::fflush(file) == 0 && std::ferror(file) == 0) return;
    end_after_lost_output(file, errno != 0 ? errno : EIO);
}

void write_all(std::FILE* file, std::string_view text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file);
}

// Writes out what stdout holds, held lines included.
void flush_out() {
    std::string& held = held_output().text;
    if (!held.empty()) {
        write_all(stdout, held);
        held.clear();
    }
    flush_checked(stdout);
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
    flush_checked(stderr);
}

void redraw_live_line() {
    const LiveLine& live = live_line();
    if (!live.shown) return;
    write_all(stderr, live.text);
    flush_checked(stderr);
}

// Runs a write with the live line out of the way.
template <class Write>
void around_live_line(Write write) {
    std::lock_guard lock(output_mutex());
    erase_live_line();
    write();
    redraw_live_line();
}

// Asked once: what stdout is does not change while the program runs.
bool stdout_is_terminal() {
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    return terminal;
}

// Lines that stdout still holds when the program ends go out then, checked
// like any other write (the exit status turns 1 if they are lost).
void flush_stdout_at_exit() {
    static const bool registered = std::atexit([] { flush_checked(stdout); }) == 0;
    (void)registered;
}

void write_out(std::string_view text, bool newline) {
    const std::string safe = safe_for(Stream::Out, text);
    around_live_line([&] {
        // Inside a batch, lines wait in memory and go out together.
        HeldOutput& held = held_output();
        if (held.batches > 0) {
            held.text += safe;
            if (newline) held.text += '\n';
            if (held.text.size() >= kHeldLimit) flush_out();
            return;
        }
        write_all(stdout, safe);
        if (newline) std::fputc('\n', stdout);
        // A terminal shows each line at once, and a partial line (a prompt)
        // goes out at once anywhere. A file or a pipe takes whole lines in
        // larger writes: stderr output, the live line and the end of the
        // program push them out first.
        if (!newline || stdout_is_terminal() || live_line().shown) {
            flush_checked(stdout);
            return;
        }
        flush_stdout_at_exit();
        if (std::ferror(stdout) != 0) end_after_lost_output(stdout, errno != 0 ? errno : EIO);
    });
}

void write_err(std::string_view text, bool newline) {
    const std::string safe = safe_for(Stream::Err, text);
    around_live_line([&] {
        flush_out();
        write_all(stderr, safe);
        if (newline) std::fputc('\n', stderr);
        flush_checked(stderr);
    });
}

}  // namespace

void print(std::string_view text) { write_out(text, false); }
void print_line(std::string_view text) { write_out(text, true); }
void print_after_empty_line(std::string_view text) {
    write_out("", true);
    write_out(text, true);
}
void eprint(std::string_view text) { write_err(text, false); }
void eprint_line(std::string_view text) { write_err(text, true); }

void draw_on_terminal(std::string_view bytes) {
    around_live_line([&] {
        flush_out();
        write_all(stderr, bytes);
        flush_checked(stderr);
    });
}

void flush() {
    std::lock_guard lock(output_mutex());
    flush_out();
    flush_checked(stderr);
}

OutputBatch::OutputBatch() {
    std::lock_guard lock(output_mutex());
    ++held_output().batches;
}

OutputBatch::~OutputBatch() {
    std::lock_guard lock(output_mutex());
    if (--held_output().batches == 0) flush_out();
}

void show_live_line(const std::string& text) {
    std::string safe = safe_for(Stream::Err, text);
    std::lock_guard lock(output_mutex());
    flush_out();
    erase_live_line();
    LiveLine& live = live_line();
    live.text = std::move(safe);
    live.shown = true;
    redraw_live_line();
}

void clear_live_line() {
    std::lock_guard lock(output_mutex());
    erase_live_line();
    live_line() = LiveLine{};
}

void keep_live_line(const std::string& text) {
    const std::string safe = safe_for(Stream::Err, text);
    std::lock_guard lock(output_mutex());
    flush_out();
    erase_live_line();
    write_all(stderr, safe);
    std::fputc('\n', stderr);
    flush_checked(stderr);
    live_line() = LiveLine{};
}

}  // namespace platform::term
