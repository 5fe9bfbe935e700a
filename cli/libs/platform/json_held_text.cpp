/*
 * Copies strings into the held text's arena, where they stay until the HeldText is destroyed.
 */
#include "platform/json_held_text.hpp"

#include <cstring>

namespace platform::json {

std::string_view HeldText::keep(std::string_view text, std::size_t room) const {
    // Nothing to copy and no room asked: no allocation is made.
    if (text.empty() && room == 0) return {};
    char* copy = static_cast<char*>(kept_.allocate(text.size() + room, 1));
    std::memcpy(copy, text.data(), text.size());
    std::memset(copy + text.size(), ' ', room);
    return {copy, text.size()};
}

}  // namespace platform::json
