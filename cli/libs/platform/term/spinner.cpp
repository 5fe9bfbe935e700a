/*
 * Draws a one-line spinner on stderr, and only when stderr was a terminal at construction. Every
 * state change happens under mutex_, and each redraw hands the whole line to show_live_line.
 * enable_steady_tick starts a thread that advances the frame and redraws once per interval. Each
 * finish call and the destructor first stop and join that thread, then settle the line once.
 * Setting finished_ makes any later draw do nothing.
 */
#include "platform/term/spinner.hpp"

#include <unistd.h>

#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "platform/utf8.hpp"

namespace platform::term {

Spinner::Spinner() : on_terminal_(::isatty(STDERR_FILENO) == 1) { set_tick_chars(kDefaultTickChars); }

Spinner::~Spinner() {
    stop_ticker();
    std::lock_guard lock(mutex_);
    // A spinner dropped without being finished leaves its last drawn frame and message in place
    // rather than erasing them.
    if (!finished_ && drawn_) keep_live_line(line(frames_[frame_]));
}

void Spinner::set_tick_chars(std::string_view tick_chars) {
    std::vector<std::string> chars;
    // The loop steps by each character's UTF-8 length, so a multi-byte braille character becomes a
    // single frame.
    for (size_t i = 0; i < tick_chars.size(); i += utf8::char_length(tick_chars, i)) {
        chars.emplace_back(tick_chars.substr(i, utf8::char_length(tick_chars, i)));
    }
    if (chars.empty()) return;
    std::lock_guard lock(mutex_);
    finished_frame_ = chars.back();
    // The last character becomes the finished frame, and it is dropped from the frames only when
    // others remain. For "ab" the frames are {"a"} and the finished frame is "b"; for "a", "a"
    // serves as both.
    if (chars.size() > 1) chars.pop_back();
    frames_ = std::move(chars);
    // Reset so that frame_ stays in range of the new, possibly shorter, list of frames.
    frame_ = 0;
}

std::string Spinner::line(std::string_view frame) const { return err(frame, green) + " " + message_; }

// Called with mutex_ held.
void Spinner::draw() {
    if (!on_terminal_ || finished_) return;
    show_live_line(line(frames_[frame_]));
    drawn_ = true;
}

void Spinner::set_message(std::string message) {
    std::lock_guard lock(mutex_);
    message_ = std::move(message);
    draw();
}

void Spinner::enable_steady_tick(std::chrono::milliseconds interval) {
    std::lock_guard lock(mutex_);
    if (!on_terminal_ || finished_ || ticker_.joinable()) return;
    draw();
    ticker_ = std::thread([this, interval] { tick(interval); });
}

void Spinner::tick(std::chrono::milliseconds interval) {
    std::unique_lock lock(mutex_);
    // wait_for gives false on a timeout, which advances the frame, and true once stopping_ is set.
    // The mutex is released only while waiting, so a redraw never overlaps a caller's update.
    while (!wake_.wait_for(lock, interval, [this] { return stopping_; })) {
        frame_ = (frame_ + 1) % frames_.size();
        draw();
    }
}

void Spinner::stop_ticker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined outside the lock, because tick() needs the mutex to wake and see stopping_; joining
    // while holding it would deadlock.
    if (ticker_.joinable()) ticker_.join();
}

void Spinner::finish_and_clear() {
    stop_ticker();
    std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
    if (drawn_) clear_live_line();
}

void Spinner::finish_with_message(std::string message) {
    stop_ticker();
    std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
    message_ = std::move(message);
    if (on_terminal_) {
        keep_live_line(line(finished_frame_));
    } else {
        eprint_line(message_);
    }
}

}  // namespace platform::term
