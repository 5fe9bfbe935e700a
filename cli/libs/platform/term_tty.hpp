#pragma once
// The input side of a terminal: raw mode while a prompt reads keys, and the
// reader that turns the bytes the terminal sends into keys.

#include <memory>
#include <string>

#include "platform/error.hpp"
#include "platform/term_keys.hpp"

namespace platform::term {

// Puts a terminal into raw mode (no echo, no line buffering, Ctrl-C read as a
// key instead of raising a signal) and puts the previous mode back when it
// goes away. Output processing stays on, so "\n" still starts a new row.
// SIGTERM and SIGHUP while it is on put the previous mode back before they
// end the program (term_restore).
class RawMode {
public:
    static Result<std::unique_ptr<RawMode>> enable(int fd);
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
    ~RawMode();

private:
    struct Saved;
    RawMode(int fd, std::unique_ptr<Saved> saved);
    int fd_;
    std::unique_ptr<Saved> saved_;
};

class KeyReader {
public:
    explicit KeyReader(int fd) : fd_(fd) {}
    // Blocks until the next key. An Escape byte is a key of its own when
    // nothing follows it within a short moment. Fails when the input ends
    // ("The input device was closed") or cannot be read.
    Result<Key> next();

private:
    int fd_;
    std::string pending_;
};

}  // namespace platform::term
