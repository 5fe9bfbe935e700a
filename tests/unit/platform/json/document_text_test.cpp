/*
 * Tests how HeldText lends storage to decoded strings. Text values without escapes point straight
 * into the held document, escaped ones are unescaped into copies the HeldText keeps, and decoding
 * from a bare string_view gives Text that owns its characters. keep() hands out views that stay
 * put and can reserve blank room after them. A Later field shows the two-step path: read_checked
 * validates a nested value in place and returns its raw span, and decode_checked decodes that span
 * afterwards against the same HeldText.
 */
#include "platform/json/document_text.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/json/decode.hpp"
#include "platform/json/record_reader.hpp"
#include "platform/text.hpp"

namespace held_text_test {

using platform::Text;
using platform::json::Cursor;
using platform::json::DecodeStatus;
using platform::json::HeldText;
using platform::json::PaddedText;
using platform::json::RecordReader;

struct Names {
    Text plain;
    Text escaped;
    std::optional<Text> absent;
};

DecodeStatus decode(Cursor value, Names& names) {
    RecordReader r(value, "struct Names");
    r.required("plain", names.plain);
    r.required("escaped", names.escaped);
    r.optional("absent", names.absent);
    return r.finish();
}

// True when part's characters sit inside text's buffer, that is, when part borrows rather than
// owns them.
bool lies_in(std::string_view text, const Text& part) {
    return part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size();
}

const std::string kDocument = R"({"plain": "orders", "escaped": "say \"hi\"\n", "absent": null})";

TEST(JsonHeldText, PlainStringsBorrowFromTheTextAndUnescapedOnesFromItsCopies) {
    HeldText held{PaddedText(kDocument)};
    const auto names = platform::json::decode_document<Names>(held);
    ASSERT_TRUE(names) << names.error().text();
    EXPECT_EQ(names->plain, "orders");
    EXPECT_TRUE(lies_in(held.view(), names->plain));
    EXPECT_EQ(names->escaped, "say \"hi\"\n");
    // The escapes must be resolved, so the result cannot be a slice of the original bytes.
    EXPECT_FALSE(lies_in(held.view(), names->escaped));
    EXPECT_FALSE(names->absent);
}

TEST(JsonHeldText, TextDecodedWithoutHeldTextOwnsItsStrings) {
    const auto names = platform::json::decode_document<Names>(std::string_view(kDocument));
    ASSERT_TRUE(names) << names.error().text();
    EXPECT_EQ(names->plain, "orders");
    EXPECT_EQ(names->escaped, "say \"hi\"\n");
    // Copies own their characters: the decoded value outlives any buffer of the parser.
    const Names copy = *names;
    EXPECT_NE(copy.plain.data(), names->plain.data());
}

TEST(JsonHeldText, KeptCopiesStayPutAndMayHaveRoomBehindThem) {
    HeldText held{PaddedText(std::string("{}"))};
    const std::string_view first = held.keep("first");
    // The second argument asks for 64 bytes of room after the copy, which the check below reads
    // back as spaces.
    const std::string_view second = held.keep("{\"a\": 1}", 64);
    // Many later keeps must not relocate the earlier copies, or first and second would dangle.
    for (int i = 0; i < 10000; ++i) held.keep("filler");
    EXPECT_EQ(first, "first");
    EXPECT_EQ(second, "{\"a\": 1}");
    EXPECT_EQ(std::string_view(second.data() + second.size(), 64), std::string(64, ' '));
    EXPECT_TRUE(held.keep("").empty());
}

// A value checked where it stands and decoded later, from its text.
struct Later {
    std::string_view text;
};

DecodeStatus decode(Cursor value, Later& later) {
    // The lambda decodes into a throwaway Names only to validate it; read_checked then returns the
    // text the value spans.
    auto text = value.read_checked([](Cursor names) {
        Names ignored;
        return decode_value(names, ignored);
    });
    if (!text) return std::unexpected(std::move(text.error()));
    later.text = *text;
    return {};
}

struct Outer {
    Later names;
    std::uint32_t after = 0;
};

DecodeStatus decode(Cursor value, Outer& outer) {
    RecordReader r(value, "struct Outer");
    r.required("names", outer.names);
    r.required("after", outer.after);
    return r.finish();
}

TEST(JsonHeldText, CheckedValuesAreDecodedLaterFromTheirText) {
    // The space and newline before the comma must stay out of the checked span, which the next
    // check compares to kDocument exactly.
    HeldText held{PaddedText(R"({"names": )" + kDocument + " \n, \"after\": 1}")};
    const auto outer = platform::json::decode_document<Outer>(held);
    ASSERT_TRUE(outer) << outer.error().text();
    EXPECT_EQ(outer->names.text, kDocument);
    EXPECT_EQ(outer->after, 1u);
    const auto names = platform::json::decode_checked<Names>(outer->names.text, held);
    ASSERT_TRUE(names) << names.error().text();
    EXPECT_EQ(names->plain, "orders");
    EXPECT_TRUE(lies_in(held.view(), names->plain));
    EXPECT_EQ(names->escaped, "say \"hi\"\n");
    // Owned by the record, not kept with the text: a value decoded again and
    // again does not make the held text grow.
    const Names copy = *names;
    EXPECT_NE(copy.escaped.data(), names->escaped.data());
}

TEST(JsonHeldText, ACheckedValueFailsWhereItsDecoderWould) {
    HeldText held{PaddedText(std::string(R"({"names": {"plain": "orders"}, "after": 1})"))};
    const auto outer = platform::json::decode_document<Outer>(held);
    ASSERT_FALSE(outer);
    // Column 11 is the opening brace of the nested object, where the check of Names reports the
    // missing field.
    EXPECT_EQ(outer.error().text(), "missing field `escaped` at line 1 column 11");
}

}  // namespace held_text_test
