#include "platform/home.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

// Sets or unsets HOME for one test and puts it back afterwards.
class HomeVariable {
public:
    explicit HomeVariable(const char* value) {
        if (const char* old = std::getenv("HOME")) saved_ = old;
        if (value) ::setenv("HOME", value, 1);
        else ::unsetenv("HOME");
    }
    ~HomeVariable() {
        if (saved_) ::setenv("HOME", saved_->c_str(), 1);
        else ::unsetenv("HOME");
    }

private:
    std::optional<std::string> saved_;
};

std::optional<std::filesystem::path> from_user_database() {
    const passwd* entry = ::getpwuid(::getuid());
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] == '\0') return std::nullopt;
    return std::filesystem::path(entry->pw_dir);
}

TEST(HomeDir, IsTheHomeVariableWhenSet) {
    HomeVariable home("/tmp/someone");
    EXPECT_EQ(platform::home::home_dir(), std::filesystem::path("/tmp/someone"));
}

TEST(HomeDir, FallsBackToTheUserDatabaseWhenHomeIsEmpty) {
    HomeVariable home("");
    EXPECT_EQ(platform::home::home_dir(), from_user_database());
}

TEST(HomeDir, FallsBackToTheUserDatabaseWhenHomeIsUnset) {
    HomeVariable home(nullptr);
    EXPECT_EQ(platform::home::home_dir(), from_user_database());
}

}  // namespace
