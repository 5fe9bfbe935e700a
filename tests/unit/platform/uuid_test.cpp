/*
 * Checks that a Uuid prints its sixteen bytes, in order, as lower-case hexadecimal in five
 * dash-separated groups, including a default-constructed one.
 */
#include "platform/uuid.hpp"

#include <gtest/gtest.h>

namespace unit_platform_uuid_test {

namespace {

TEST(Uuid, TextIsLowerCaseHexInFiveGroups) {
    platform::Uuid id{{0x67, 0xE5, 0x50, 0x44, 0x10, 0xB1, 0x42, 0x6F, 0x92, 0x47, 0xBB, 0x68, 0x0E, 0x5F, 0xE0, 0xC8}};
    EXPECT_EQ(id.text(), "67e55044-10b1-426f-9247-bb680e5fe0c8");
    EXPECT_EQ(platform::Uuid{}.text(), "00000000-0000-0000-0000-000000000000");
}

}  // namespace

}  // namespace unit_platform_uuid_test
