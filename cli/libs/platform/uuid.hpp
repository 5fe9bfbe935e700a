#pragma once
// A UUID: 16 bytes, written as 36 characters (lower-case hexadecimal digits
// in groups of 8, 4, 4, 4 and 12, joined by hyphens).

#include <array>
#include <cstdint>
#include <string>

namespace platform {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // "67e55044-10b1-426f-9247-bb680e5fe0c8"
    std::string text() const;

    bool operator==(const Uuid&) const = default;
};

}  // namespace platform
