/*
 * Renders a YAML reader error as text, adding its position when known.
 */
#include "platform/yaml/error.hpp"

#include <fmt/format.h>

namespace platform::yaml {

std::string DecodeError::text() const {
    if (line == 0) return message;
    return fmt::format("{} at line {} column {}", message, line, column);
}

}  // namespace platform::yaml
