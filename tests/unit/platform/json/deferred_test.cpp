/*
 * Tests Deferred fields through a Node whose columns map is held back. Decoding Node from a
 * HeldText leaves columns to be decoded when get() or decoded_copy() asks for it, while decoding
 * from a plain string_view decodes it at once. A value that cannot decode still fails the whole
 * document with the same error either way.
 */
#include "platform/json/deferred.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/json/record_reader.hpp"
#include "platform/text.hpp"

namespace deferred_test {

using platform::Text;
using platform::json::Cursor;
using platform::json::DecodeStatus;
using platform::json::Deferred;
using platform::json::HeldText;
using platform::json::PaddedText;
using platform::json::RecordReader;

struct Column {
    Text type;
    std::uint32_t index = 0;
    bool operator==(const Column&) const = default;
};

DecodeStatus decode(Cursor value, Column& c) {
    RecordReader r(value, "struct Column");
    r.required("type", c.type);
    r.required("index", c.index);
    return r.finish();
}

struct Node {
    // Decoded from its text only on use when the document came from a HeldText.
    Deferred<std::map<std::string, Column>> columns;
    Text name;
};

DecodeStatus decode(Cursor value, Node& n) {
    RecordReader r(value, "struct Node");
    r.required("columns", n.columns);
    r.required("name", n.name);
    return r.finish();
}

// The escaped quote in the type means the deferred text must be unescaped, not just sliced, when
// columns is finally decoded.
const std::string kNode = R"({"columns": {"id": {"type": "int\"eger", "index": 1}}, "name": "orders"})";

TEST(JsonDeferred, ReadFromHeldTextIsDecodedWhenUsed) {
    HeldText held{PaddedText(kNode)};
    const auto node = platform::json::decode_document<Node>(held);
    ASSERT_TRUE(node) << node.error().text();
    EXPECT_EQ(node->name, "orders");
    const auto copy = node->columns.decoded_copy();
    EXPECT_EQ(copy.at("id").type, "int\"eger");
    EXPECT_EQ(node->columns.get().at("id").index, 1u);
    // Both accessors work from the same stored text, so they must agree.
    EXPECT_EQ(node->columns.get(), copy);
}

TEST(JsonDeferred, ReadAnyOtherWayIsDecodedAtOnce) {
    const auto node = platform::json::decode_document<Node>(std::string_view(kNode));
    ASSERT_TRUE(node) << node.error().text();
    EXPECT_EQ(node->columns.get().at("id").type, "int\"eger");
}

TEST(JsonDeferred, AValueThatDoesNotDecodeFailsWhenRead) {
    const std::string broken = R"({"columns": {"id": {"type": "integer", "index": -1}}, "name": "orders"})";
    HeldText held{PaddedText(broken)};
    const auto node = platform::json::decode_document<Node>(held);
    ASSERT_FALSE(node);
    // Column 49, counted from 1, is the minus sign of -1: the deferred value is still checked
    // while the document is read, and its error keeps its position in the whole document.
    EXPECT_EQ(node.error().text(), "invalid value: integer `-1`, expected u32 at line 1 column 49");
    const auto whole = platform::json::decode_document<Node>(std::string_view(broken));
    ASSERT_FALSE(whole);
    EXPECT_EQ(whole.error(), node.error());
}

}  // namespace deferred_test
