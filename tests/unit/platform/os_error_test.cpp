/*
 * Checks that os_error_text renders an errno as its system description plus "(os error N)". It
 * also checks that os_error wraps that text in a platform::Error whose code compares equal to the
 * matching std::errc.
 */
#include "platform/error.hpp"

#include <cerrno>

#include <gtest/gtest.h>

namespace {

TEST(OsError, TextNamesTheErrorAndItsNumber) {
    EXPECT_EQ(platform::os_error_text(ENOENT), "No such file or directory (os error 2)");
    EXPECT_EQ(platform::os_error_text(EACCES), "Permission denied (os error 13)");
}

TEST(OsError, CarriesTheCode) {
    const platform::Error error = platform::os_error(EISDIR);
    EXPECT_EQ(error.outermost(), "Is a directory (os error 21)");
    EXPECT_EQ(error.code(), std::errc::is_a_directory);
}

}  // namespace
