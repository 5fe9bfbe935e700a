#pragma once
// Reads keys from a terminal in raw mode, decoding the bytes it sends.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/term/keys.hpp"

namespace platform::term {

class KeyReader {
public:
    // `wake_fd` (none when -1) is watched along with the terminal: it tells
    // the caller that something other than a key needs seeing to.
    explicit KeyReader(int fd, int wake_fd = -1) : fd_(fd), wake_fd_(wake_fd) {}
    // Blocks until the next key, or gives none as soon as wake_fd is readable
    // (the caller empties it). An Escape byte is a key of its own when
    // nothing follows it within a short moment. Fails when the input ends
    // ("The input device was closed") or cannot be read.
    Result<std::optional<Key>> next();
    // Whether more input is there already, so that next() need not wait for
    // the user: the rest of a paste, or keys typed ahead.
    bool input_waiting();

private:
    std::string_view pending() const { return std::string_view(pending_).substr(start_); }
    void consume(size_t length);

    int fd_;
    int wake_fd_;
    // Bytes read and not yet decoded: those of pending_ from start_ on.
    std::string pending_;
    size_t start_ = 0;
};

}  // namespace platform::term
