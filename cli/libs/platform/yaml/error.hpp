#pragma once
// The one error of the YAML reader: a message and the position (1-based line
// and column) of the node or character where reading stopped.

#include <cstddef>
#include <expected>
#include <string>

#include "platform/error.hpp"

namespace platform::yaml {

struct DecodeError {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;

    // The message followed by " at line L column C" (no suffix without a position).
    std::string text() const;

    operator platform::Error() const { return platform::Error(text()); }
};

using DecodeStatus = std::expected<void, DecodeError>;
template <class T>
using DecodeResult = std::expected<T, DecodeError>;

}  // namespace platform::yaml
