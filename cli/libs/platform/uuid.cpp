/*
 * Formats the 16 bytes as lower-case hex, high nibble first, with a hyphen before bytes 4, 6, 8
 * and 10.
 */
#include "platform/uuid.hpp"

namespace platform {

std::string Uuid::text() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

}  // namespace platform
