#pragma once
// Reads keys from a terminal in raw mode, decoding the bytes it sends.

#include <string>

#include "platform/error.hpp"
#include "platform/term/keys.hpp"

namespace platform::term {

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
