#pragma once
// A spinner on stderr: "{frame} {message}", the frame in green, redrawn in
// place on its own line while a ticker thread advances the frame.
//
// It draws only when stderr is a terminal. Elsewhere it shows nothing but the
// line of finish_with_message(), written as a plain line.
//
// Other output printed through term_output while the spinner runs clears the
// spinner's line first and draws it again after (see term/output.hpp).

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform::term {

// The frames in order, then the frame shown once finished (a blank).
inline constexpr std::string_view kDefaultTickChars = "⠁⠁⠉⠙⠚⠒⠂⠂⠒⠲⠴⠤⠄⠄⠤⠠⠠⠤⠦⠖⠒⠐⠐⠒⠓⠋⠉⠈⠈ ";

class Spinner {
public:
    Spinner();
    Spinner(const Spinner&) = delete;
    Spinner& operator=(const Spinner&) = delete;
    // Stops the ticker. A spinner that was not finished leaves its line
    // standing as it was last drawn.
    ~Spinner();

    // Each character of the text is one frame, the last one the frame shown
    // once finished. Fewer than two characters use the single one for both.
    void set_tick_chars(std::string_view tick_chars);
    void set_message(std::string message);
    // Starts advancing the frame every `interval` on a thread of its own.
    void enable_steady_tick(std::chrono::milliseconds interval = std::chrono::milliseconds(100));

    // Stops and erases the spinner's line.
    void finish_and_clear();
    // Stops and leaves "{finished frame} {message}" standing on the terminal;
    // elsewhere writes the message alone as a line of stderr.
    void finish_with_message(std::string message);

private:
    std::string line(std::string_view frame) const;
    void draw();
    void stop_ticker();
    void tick(std::chrono::milliseconds interval);

    const bool on_terminal_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::string> frames_;
    std::string finished_frame_;
    size_t frame_ = 0;
    std::string message_;
    bool drawn_ = false;
    bool finished_ = false;
    bool stopping_ = false;
    std::thread ticker_;
};

}  // namespace platform::term
