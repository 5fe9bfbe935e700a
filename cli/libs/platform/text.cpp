#include "platform/text.hpp"

#include <cstring>
#include <ostream>

namespace platform {

void Text::assign(std::string_view text) {
    // An empty Text needs no characters of its own.
    if (text.empty()) return;
    char* copy = new char[text.size()];
    std::memcpy(copy, text.data(), text.size());
    data_ = copy;
    size_ = text.size() | owned_bit;
}

void Text::release() noexcept {
    if (owns()) delete[] data_;
    data_ = nullptr;
    size_ = 0;
}

std::ostream& operator<<(std::ostream& out, const Text& text) { return out << text.view(); }

}  // namespace platform
