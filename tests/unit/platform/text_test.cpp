/*
 * Tests platform::Text, a string value that either owns a copy of its characters or borrows
 * characters held elsewhere. By comparing data() pointers, the tests check which kind a Text is
 * after construction, copy, move and assignment. They also check that comparison, ordering and
 * streaming depend only on the characters, whatever the kind.
 */
#include "platform/text.hpp"

#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace unit_platform_text_test {

namespace {

using platform::Text;

TEST(Text, MadeFromAStringOwnsACopy) {
    std::string source = "orders";
    // Built from a std::string, a Text copies the characters, so later changes to the source do
    // not reach it.
    const Text text(source);
    source[0] = 'X';
    EXPECT_EQ(text, "orders");
    EXPECT_NE(text.data(), source.data());
    const Text copy = text;
    EXPECT_EQ(copy, "orders");
    // Copying an owning Text makes a second copy of the characters.
    EXPECT_NE(copy.data(), text.data());
}

TEST(Text, ABorrowedTextAndItsCopiesPointAtTheSameCharacters) {
    const std::string held = "model.shop.orders";
    // borrowed keeps the view's pointer, so held must outlive the Text and every copy of it.
    // substr(6, 4) is "shop".
    const Text text = Text::borrowed(std::string_view(held).substr(6, 4));
    EXPECT_EQ(text, "shop");
    EXPECT_EQ(text.data(), held.data() + 6);
    Text copy = text;
    // Copying a borrowed Text copies the pointer, not the characters.
    EXPECT_EQ(copy.data(), text.data());
    Text moved = std::move(copy);
    // Moving keeps the borrowed pointer.
    EXPECT_EQ(moved.data(), held.data() + 6);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from Text is empty
}

TEST(Text, AssignmentReplacesOwnedAndBorrowedCharacters) {
    const std::string held = "borrowed";
    Text text("owned");
    text = Text::borrowed(held);
    // After assigning a borrowed Text, the target points into held instead of its former owned
    // characters.
    EXPECT_EQ(text.data(), held.data());
    text = Text("owned again");
    EXPECT_EQ(text, "owned again");
    const Text& same = text;
    text = same;  // assigning a Text to itself keeps the value
    EXPECT_EQ(text, "owned again");
    EXPECT_TRUE(Text().empty());
    EXPECT_TRUE(Text("").empty());
}

TEST(Text, ComparesAndOrdersByCharacters) {
    const std::string held = "b";
    EXPECT_EQ(Text("b"), Text::borrowed(held));
    EXPECT_EQ(Text("b"), std::string("b"));
    EXPECT_EQ(std::string("b"), Text("b"));
    EXPECT_EQ("b", Text("b"));
    EXPECT_NE(Text("b"), std::string_view("c"));
    EXPECT_LT(Text("a"), Text("b"));
    // Ordering compares characters, not lengths: "ab" sorts before "b".
    EXPECT_LT(Text("ab"), "b");
    // std::map orders keys with operator<, so "a" comes first.
    std::map<Text, int> sorted = {{"b", 2}, {"a", 1}};
    EXPECT_EQ(sorted.begin()->first, "a");
    std::ostringstream out;
    out << Text("shown");
    EXPECT_EQ(out.str(), "shown");
}

}  // namespace

}  // namespace unit_platform_text_test
