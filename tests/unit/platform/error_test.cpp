/*
 * Checks how an error keeps its chain of messages. The first message is the root, and each context
 * call adds an outer message on top. with_context wraps only failures and leaves a success
 * untouched. os_error builds both a message and a std::errc code from an errno value.
 */
#include "platform/error.hpp"

#include <cerrno>

#include <gtest/gtest.h>

namespace unit_platform_error_test {

namespace {

using platform::Error;

TEST(Error, OutermostIsTheLastContextOrTheFirstMessage) {
    struct Case {
        std::vector<std::string> contexts;
        std::string outermost;
    };
    const std::vector<Case> cases = {
        {{}, "root"},
        {{"one"}, "one"},
        {{"one", "two"}, "two"},
    };
    // Each case adds its contexts in order on top of "root". For example, {"one", "two"} gives
    // outermost "two", root "root" and a chain of three messages.
    for (const auto& c : cases) {
        Error e("root");
        for (const auto& text : c.contexts) e.context(text);
        EXPECT_EQ(e.outermost(), c.outermost);
        EXPECT_EQ(e.root(), "root");
        EXPECT_EQ(e.chain().size(), c.contexts.size() + 1);
    }
}

TEST(Error, WithContextLeavesSuccessAlone) {
    platform::Result<int> ok = 3;
    EXPECT_EQ(platform::with_context(ok, "ctx").value(), 3);
    platform::Result<int> bad = platform::fail("inner");
    auto wrapped = platform::with_context(bad, "outer");
    ASSERT_FALSE(wrapped);
    EXPECT_EQ(wrapped.error().outermost(), "outer");
    EXPECT_EQ(wrapped.error().root(), "inner");
}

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

}  // namespace unit_platform_error_test
