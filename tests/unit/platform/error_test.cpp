#include "platform/error.hpp"

#include <gtest/gtest.h>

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

}  // namespace
