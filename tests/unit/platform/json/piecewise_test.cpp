/*
 * Checks that decode_piecewise, which reads the "nodes" and "sources" maps of a catalog entry by
 * entry, yields the same Document, or the same error text, as decode_document run on the whole
 * text. Column, Node and Document are small records, each with a decode overload built on
 * RecordReader, and their defaulted == lets a whole decoded result be compared in one step. Held
 * keeps the padded text alive next to the result that borrows from it, splits reports whether the
 * text is taken in pieces, and expect_same runs both decoders on one text and compares them. A
 * fixed catalog, a table of edge cases and randomly damaged catalogs all go through expect_same.
 */
#include "platform/json/piecewise.hpp"

#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/json/record_reader.hpp"
#include "platform/text.hpp"

namespace piecewise_test {

using platform::Text;
using platform::json::Cursor;
using platform::json::DecodeResult;
using platform::json::DecodeStatus;
using platform::json::HeldText;
using platform::json::LargeMap;
using platform::json::PaddedText;
using platform::json::RecordReader;
using platform::json::Value;

// Innermost record: type and index must be present, while comment may be absent or null, as the
// two columns of kNode show.
struct Column {
    Text type;
    std::uint32_t index = 0;
    std::optional<Text> comment;
    bool operator==(const Column&) const = default;
};

// Mid-level record whose fields are all optional, so an empty object such as the "source.c" entry
// decodes to a default Node.
struct Node {
    std::optional<Text> name;
    std::map<std::string, Column> columns;
    std::optional<Value> extra;
    bool operator==(const Node&) const = default;
};

// Top-level record; nodes and sources are the two maps that decode_piecewise is told to read in
// pieces.
struct Document {
    std::optional<std::string> version;
    std::map<std::string, Node> nodes;
    std::map<std::string, Node> sources;
    std::optional<std::vector<std::string>> errors;
    bool operator==(const Document&) const = default;
};

// The text given to RecordReader names the record being read, and finish() returns the reader's
// overall status once all fields are listed.
DecodeStatus decode(Cursor value, Column& c) {
    RecordReader r(value, "struct Column");
    r.required("type", c.type);
    r.required("index", c.index);
    r.optional("comment", c.comment);
    return r.finish();
}

// columns is a map of Column records, so each Column is read through the overload above.
DecodeStatus decode(Cursor value, Node& n) {
    RecordReader r(value, "struct Node");
    r.optional("name", n.name);
    r.optional("columns", n.columns);
    r.optional("extra", n.extra);
    return r.finish();
}

// errors is an optional vector, so both a missing key and an explicit null, as in kCatalog, must
// be accepted for kCatalog to decode.
DecodeStatus decode(Cursor value, Document& d) {
    RecordReader r(value, "struct Document");
    r.optional("version", d.version);
    r.optional("nodes", d.nodes);
    r.optional("sources", d.sources);
    r.optional("errors", d.errors);
    return r.finish();
}

// The held text outlives the records that borrow from it.
struct Held {
    // held is declared before result, so it is built first; decode_piecewise then reads from it,
    // and reordering the two fields would have it read a member that is not yet constructed.
    explicit Held(const std::string& text)
        : held(PaddedText(text)),
          result(platform::json::decode_piecewise(held, LargeMap{"nodes", &Document::nodes},
                                                  LargeMap{"sources", &Document::sources})) {}
    // Owns the padded copy of the text and must stay alive as long as result, which borrows from
    // it.
    HeldText held;
    DecodeResult<Document> result;
};

// Reference decoder: reads the whole text at once from a plain string_view, with no padding.
DecodeResult<Document> whole(const std::string& text) {
    return platform::json::decode_document<Document>(std::string_view(text));
}

// Whether the text is read in pieces rather than decoded whole: it is split
// and each piece is well formed (read as any value).
bool splits(const std::string& text) {
    // Each call makes its own padded copy, so splits never shares a buffer with Held.
    HeldText held{PaddedText(text)};
    const std::vector<std::string_view> keys = {"nodes", "sources"};
    Value any;
    // Every piece, both the rest of the document and each map entry, is decoded into one throwaway
    // Value that is overwritten each time; the entry callback ignores its first two arguments and
    // checks only that the entry is well formed.
    return platform::json::detail::decode_large_maps(
        held, keys, [&any](Cursor value) { return decode_value(value, any); },
        [&any](std::size_t, std::string_view, Cursor value) { return decode_value(value, any); });
}

// Failure comparison uses only the error text, so both decoders must agree on the message and any
// position it carries, not merely on failing.
void expect_same(const std::string& text) {
    const Held held(text);
    const auto& a = held.result;
    const auto b = whole(text);
    // ASSERT stops here when one decoder succeeds and the other fails, since dereferencing b below
    // would then be invalid.
    ASSERT_EQ(a.has_value(), b.has_value()) << text;
    if (a) {
        EXPECT_EQ(*a, *b) << text;
    } else {
        EXPECT_EQ(a.error().text(), b.error().text()) << text;
    }
}

// One node that covers an escaped quote in a string, a null optional field and an arbitrary nested
// extra value.
const std::string kNode =
    R"({"name": "orders", "columns": {"id": {"type": "integer", "index": 1, "comment": "say \"hi\""},
        "amount": {"type": "numeric", "index": 2, "comment": null}}, "extra": {"a": [1, {"b": null}]}})";

// kNode is spliced in as the "model.a" entry; "model.b" and the empty "source.c" add the sparse
// cases.
const std::string kCatalog = R"({"version": "1.7", "nodes": {"model.a": )" + kNode +
                             R"(, "model.b": {"name": "b"}}, "sources": {"source.c": {}}, "errors": null})";

TEST(JsonPiecewise, DecodesWhatTheWholeDecoderDecodes) {
    const Held held(kCatalog);
    const auto& decoded = held.result;
    ASSERT_TRUE(decoded) << decoded.error().text();
    // Confirms this catalog really takes the piecewise path, so the checks below test more than a
    // whole-text fallback.
    EXPECT_TRUE(splits(kCatalog));
    EXPECT_EQ(decoded->version, "1.7");
    EXPECT_EQ(decoded->nodes.at("model.a").columns.at("id").comment, "say \"hi\"");
    EXPECT_EQ(decoded->nodes.at("model.b").name, "b");
    EXPECT_EQ(decoded->sources.size(), 1u);
    expect_same(kCatalog);
}

struct Case {
    const char* name;
    std::string text;
    bool splits;  // well formed where it is split and in each piece, or decoded whole
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class JsonPiecewiseCases : public testing::TestWithParam<Case> {};

// Each case checks both whether the text is split and that the two decoders agree, so a case can
// assert agreement even when piecewise reading falls back.
TEST_P(JsonPiecewiseCases, GiveTheWholeDecodersResult) {
    const Case& c = GetParam();
    EXPECT_EQ(splits(c.text), c.splits);
    expect_same(c.text);
}

// Builds depth matched brackets, for example nested(2) gives "[[]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Nesting cases: the entry object already sits three levels deep, so nested(124) makes 127 levels
// and nested(125) makes 128; both must still give the whole decoder's result.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonPiecewiseCases,
    testing::Values(
        Case{"white space everywhere", " \n{ \"nodes\" :\t{ \"n\" : {} , \"m\":{\"name\":\"x\"} } ,\"sources\":{}}\r\n",
             true},
        Case{"a repeated entry keeps its last value", R"({"nodes": {"n": {"name": "a"}, "n": {}}})", true},
        Case{"an entry key that is not ASCII", R"({"nodes": {"model.été": {"name": "é"}}})", true},
        Case{"a broken value inside an entry", R"({"nodes": {"n": {"columns": {"id": {"type": "t", "index": 1.5}}}}})",
             true},
        Case{"a missing field inside an entry", R"({"nodes": {"n": {"columns": {"id": {"type": "t"}}}}})", true},
        Case{"a syntax error inside an entry", R"({"nodes": {"n": {"name": "a" "b"}}})", false},
        Case{"a syntax error in a skipped value", R"({"nodes": {"n": {"other": [1, 2,]}}})", false},
        Case{"an unclosed string inside an entry", "{\"nodes\": {\"n\": {\"name\": \"a}}}", false},
        Case{"a control character inside an entry", "{\"nodes\": {\"n\": {\"name\": \"a\tb\"}}}", false},
        Case{"nesting at the limit inside an entry", R"({"nodes": {"n": {"extra": )" + nested(124) + "}}}", true},
        Case{"nesting beyond the limit inside an entry", R"({"nodes": {"n": {"extra": )" + nested(125) + "}}}", false},
        Case{"deep nesting in a value that is skipped", R"({"nodes": {"n": {"unknown": )" + nested(1100) + "}}}",
             false},
        Case{"a duplicated large map", R"({"nodes": {}, "nodes": {"n": {}}})", true},
        Case{"an error after the large maps", R"({"nodes": {"n": {}}, "errors": 5})", true},
        Case{"trailing characters", R"({"nodes": {"n": {}}} x)", false},
        Case{"nothing but white space after the document", "{\"nodes\": {\"n\": {}}}\n\n", true},
        Case{"a large map that is null", R"({"nodes": null})", false},
        Case{"an entry that is not an object", R"({"nodes": {"n": "x"}})", false},
        Case{"an entry given as an array", R"({"nodes": {"n": ["a"]}})", false},
        Case{"an entry key with an escape", R"({"nodes": {"n\u0041": {}}})", false},
        Case{"a top-level key with an escape", R"({"n\u006fdes": {"n": {}}})", false},
        Case{"a control character in an entry key", "{\"nodes\": {\"a\tb\": {}}}", false},
        Case{"no large map", R"({"version": "1"})", false},
        Case{"a document that is not an object", R"([{"nodes": {}}])", false},
        Case{"a document cut short", R"({"nodes": {"n": {"name": "a")", false},
        Case{"a missing comma between entries", R"({"nodes": {"n": {} "m": {}}})", false},
        Case{"a comma before the end", R"({"nodes": {"n": {},}})", false}, Case{"an empty document", "", false}));

// Cut and altered catalogs decode to the same result either way.
TEST(JsonPiecewise, DamagedDocumentsGiveTheWholeDecodersResult) {
    // Fixed seed, so each of the 400 damaged texts is the same on every run.
    std::mt19937 random(7);
    const std::string bytes = "{}[]\",: \\x1n";
    for (int round = 0; round < 400; ++round) {
        std::string text = kCatalog;
        // Even rounds cut the catalog short, odd rounds overwrite one byte.
        if (round % 2 == 0) {
            // The bound is inclusive, so a round may leave the text empty or keep it whole.
            text.resize(std::uniform_int_distribution<std::size_t>(0, text.size())(random));
        } else {
            // Picks a position in the text and a replacement byte from the small set of characters
            // that matter to JSON structure.
            const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
            text[at] = bytes[std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random)];
        }
        // Success or error, both decoders must give the same outcome for the damaged text.
        expect_same(text);
    }
}

}  // namespace piecewise_test
