#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Quoted, EscapesQuotesBackslashesAndControlCharacters) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    const std::vector<Case> cases = {
        {"", R"("")"},
        {"models/*.yml", R"("models/*.yml")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {"a\\b", R"("a\\b")"},
        {"it's", R"("it's")"},
        {"line\nnext\ttab\rret", R"("line\nnext\ttab\rret")"},
        {std::string("nul\0x", 5), R"("nul\0x")"},
        {"\x1b[0m", R"("\u{1b}[0m")"},
        {"\x7f", R"("\u{7f}")"},
        {"\xc2\x85", R"("\u{85}")"},
        {"已发货 ✓", R"("已发货 ✓")"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::quoted::quote(c.text), c.quoted) << c.text;
}

TEST(Quoted, ListIsBracketedAndCommaSeparated) {
    EXPECT_EQ(platform::quoted::list({}), "[]");
    EXPECT_EQ(platform::quoted::list({"a"}), R"(["a"])");
    EXPECT_EQ(platform::quoted::list({"staging/*", "x\"y", ""}), R"(["staging/*", "x\"y", ""])");
}

}  // namespace
