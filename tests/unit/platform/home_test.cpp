/*
 * Tests that home_dir uses HOME when it is set and not empty, and otherwise falls back to the user
 * database entry for the current uid. from_user_database reads that entry the same way, giving
 * nullopt when there is no entry or its home field is null or empty, so the fallback cases also
 * compare nullopt with nullopt.
 */
#include "platform/home.hpp"

#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace unit_platform_home_test {

namespace {

std::optional<std::filesystem::path> from_user_database() {
    const passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] == '\0') return std::nullopt;
    return std::filesystem::path(entry->pw_dir);
}

TEST(HomeDir, IsTheHomeVariableWhenSet) {
    kivi_test::ScopedEnv env;
    env.set("HOME", "/tmp/someone");
    EXPECT_EQ(platform::home::home_dir(), std::filesystem::path("/tmp/someone"));
}

TEST(HomeDir, FallsBackToTheUserDatabaseWhenHomeIsEmpty) {
    kivi_test::ScopedEnv env;
    env.set("HOME", "");
    EXPECT_EQ(platform::home::home_dir(), from_user_database());
}

TEST(HomeDir, FallsBackToTheUserDatabaseWhenHomeIsUnset) {
    kivi_test::ScopedEnv env;
    env.unset("HOME");
    EXPECT_EQ(platform::home::home_dir(), from_user_database());
}

}  // namespace

}  // namespace unit_platform_home_test
