/*
 * Exercises JSON decoding end to end. decode_document parses a whole document and passes a Cursor
 * to the decode overloads written here, and RecordReader lets a struct decoder claim named fields
 * and report missing, duplicate or mistyped ones. Item, Color and Doc between them give the
 * decoder nested records, maps, sequences, optionals, an any-value, range-limited numbers and a
 * hand-written variant reader. Most tests compare exact error wording and line and column
 * positions. The last test feeds truncated and randomly damaged input and checks that failures
 * carry a position.
 */
#include "platform/json/decode.hpp"
#include "platform/json/record_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace decode_test {

using platform::json::Cursor;
using platform::json::DecodeStatus;
using platform::json::RecordReader;
using platform::json::Value;

// The tests rely on these defaults: an absent optional field leaves its default in place. Null is
// accepted only for note, whose member is itself optional, so "flag": null is an error. An Item
// may also be given as an array in member order.
struct Item {
    std::string id;
    std::uint32_t index = 0;
    std::optional<std::string> note;
    bool flag = false;
};

// Each required or optional call claims one key, and finish() turns what was seen into the status,
// so it must run last and its result must be returned. With {} the error names id, the first
// required field, and missing-field errors point at the object's opening brace.
DecodeStatus decode(Cursor value, Item& item) {
    // "struct Item" is the wording used after "expected" in type errors and in the array-length
    // error.
    RecordReader r(value, "struct Item");
    r.required("id", item.id);
    r.required("index", item.index);
    r.optional("note", item.note);
    r.optional("flag", item.flag);
    return r.finish();
}

// A value that comes as a name, or as an object holding the name with null.
enum class Color { red, green };

// Accepts either a bare string or a one-member object whose value must be null. The name is
// compared case-sensitively, so "red" is an unknown variant.
DecodeStatus decode(Cursor value, Color& color) {
    std::string name;
    if (value.kind() == Cursor::Kind::object) {
        std::size_t members = 0;
        // Each member overwrites name, so the count check below is what rejects {} and objects
        // with two keys.
        auto status = value.read_object("enum Color", [&](std::string_view key, Cursor unit) -> DecodeStatus {
            ++members;
            name = key;
            // type_error names what the cursor actually holds, giving "invalid type: integer `1`,
            // expected unit" at the 1's own column.
            if (!unit.read_null()) return std::unexpected(unit.type_error("unit"));
            return {};
        });
        if (!status) return status;
        // value.error places the message at the start of the whole value, which is column 2 for
        // [{}].
        if (members != 1) return std::unexpected(value.error("expected an object with one key"));
    } else if (auto status = value.read_string(name); !status) {
        return status;
    }
    if (name == "Red") {
        color = Color::red;
    } else if (name == "Green") {
        color = Color::green;
    } else {
        // The message is placed at the value's start, which is column 2 for ["red"].
        return std::unexpected(value.error("unknown variant `" + name + "`, expected `Red` or `Green`"));
    }
    return {};
}

// Every field is read as optional, so "{}" decodes to all defaults, and value then stays null.
struct Doc {
    std::optional<Item> item;
    std::map<std::string, Item> items;
    std::vector<std::string> tags;
    std::optional<std::vector<std::string>> errors;
    // Holds any JSON value, kept as parsed and compared in compact form.
    Value value;
    std::unordered_map<std::string, std::int64_t> counts;
    double ratio = 0;
    std::uint16_t port = 0;
};

// Claiming a key twice is caught by RecordReader, so a repeated "tags" fails as a duplicate field
// at the second key.
DecodeStatus decode(Cursor value, Doc& doc) {
    RecordReader r(value, "struct Doc");
    r.optional("item", doc.item);
    r.optional("items", doc.items);
    r.optional("tags", doc.tags);
    r.optional("errors", doc.errors);
    r.optional("value", doc.value);
    r.optional("counts", doc.counts);
    r.optional("ratio", doc.ratio);
    r.optional("port", doc.port);
    return r.finish();
}

// Returns a sentinel on success, so a row that unexpectedly decodes shows up as a mismatching
// string instead of an access to a missing error.
std::string error_text(std::string_view json) {
    auto result = platform::json::decode_document<Doc>(json);
    return result ? std::string("<no error>") : result.error().text();
}

// Drops the decoded value so that results of different types can be checked through one
// DecodeStatus.
template <class T>
platform::json::DecodeStatus status_of(const platform::json::DecodeResult<T>& result) {
    if (result) return {};
    return std::unexpected(result.error());
}

// nested(3, "x") gives "[[[x]]]": levels is the number of brackets on each side.
std::string nested(int levels, std::string_view inner = "") {
    return std::string(static_cast<std::size_t>(levels), '[') + std::string(inner) +
           std::string(static_cast<std::size_t>(levels), ']');
}

TEST(JsonDecode, ReadsEveryKindOfValue) {
    const auto doc = platform::json::decode_document<Doc>(R"({
        "item": {"id": "a", "index": 7, "note": "n", "flag": true},
        "items": {"x": {"id": "x", "index": 0}, "y": {"id": "y", "index": 4294967295}},
        "tags": ["t1", "t\u00e9\n"],
        "errors": null,
        "value": {"k": [1, 2.5, null]},
        "counts": {"min": -9223372036854775808, "max": 9223372036854775807},
        "ratio": 0.25,
        "port": 65535
    })");
    ASSERT_TRUE(doc) << doc.error().text();
    ASSERT_TRUE(doc->item);
    EXPECT_EQ(doc->item->id, "a");
    EXPECT_EQ(doc->item->index, 7u);
    EXPECT_EQ(doc->item->note, "n");
    EXPECT_TRUE(doc->item->flag);
    ASSERT_EQ(doc->items.size(), 2u);
    EXPECT_EQ(doc->items.at("y").index, 4294967295u);
    EXPECT_FALSE(doc->items.at("x").note);
    EXPECT_EQ(doc->tags, (std::vector<std::string>{"t1", "t\xC3\xA9\n"}));
    EXPECT_FALSE(doc->errors);
    // compact() drops the blanks of the input.
    EXPECT_EQ(doc->value.compact(), R"({"k":[1,2.5,null]})");
    EXPECT_EQ(doc->counts.at("min"), INT64_MIN);
    EXPECT_EQ(doc->counts.at("max"), INT64_MAX);
    EXPECT_EQ(doc->ratio, 0.25);
    EXPECT_EQ(doc->port, 65535);
}

// An empty object keeps every default, and the any-value stays null instead of becoming an empty
// object.
TEST(JsonDecode, EmptyObjectKeepsDefaults) {
    const auto doc = platform::json::decode_document<Doc>("{}");
    ASSERT_TRUE(doc);
    EXPECT_FALSE(doc->item);
    EXPECT_TRUE(doc->items.empty());
    EXPECT_TRUE(doc->value.is_null());
}

// Positions are 1-based and point where the offending token begins: in {"item": 3} the 3 is at
// column 10, and a duplicate key points at its opening quote. Keys are compared after unescaping,
// and a null value still counts as a field being present. A number written with a fraction or
// exponent is a floating-point type error even when its value is whole, while an integer out of
// range, even beyond 64 bits, is an "invalid value" error.
TEST(JsonDecode, ErrorTextsAndPositions) {
    struct Case {
        std::string json;
        std::string error;
    };
    const std::vector<Case> cases = {
        // record rules
        {R"({"item": {"id": "a"}})", "missing field `index` at line 1 column 10"},
        {R"({"item": {}})", "missing field `id` at line 1 column 10"},
        {R"({"item": {"id": "a", "index": 1, "id": "b"}})", "duplicate field `id` at line 1 column 34"},
        {R"({"item": {"id": "a", "index": 1, "note": null, "note": "x"}})",
         "duplicate field `note` at line 1 column 48"},
        {R"({"item": {"i\u0064": "a", "index": 1, "id": "b"}})", "duplicate field `id` at line 1 column 39"},
        {R"({"tags": [], "tags": []})", "duplicate field `tags` at line 1 column 14"},
        // kinds
        {R"({"item": 3})", "invalid type: integer `3`, expected struct Item at line 1 column 10"},
        {R"({"item": "x"})", R"(invalid type: string "x", expected struct Item at line 1 column 10)"},
        {R"({"item": {"id": 1, "index": 1}})", "invalid type: integer `1`, expected a string at line 1 column 17"},
        {R"({"item": {"id": null, "index": 1}})", "invalid type: null, expected a string at line 1 column 17"},
        {R"({"item": {"id": ["a"], "index": 1}})", "invalid type: sequence, expected a string at line 1 column 17"},
        {R"({"item": {"id": "a", "index": 1, "flag": "yes"}})",
         R"(invalid type: string "yes", expected a boolean at line 1 column 42)"},
        {R"({"item": {"id": "a", "index": 1, "flag": null}})",
         "invalid type: null, expected a boolean at line 1 column 42"},
        {R"({"tags": "a\"b"})", R"(invalid type: string "a\"b", expected a sequence at line 1 column 10)"},
        {R"({"tags": null})", "invalid type: null, expected a sequence at line 1 column 10"},
        {R"({"tags": [true]})", "invalid type: boolean `true`, expected a string at line 1 column 11"},
        {R"({"items": null})", "invalid type: null, expected a map at line 1 column 11"},
        {R"({"items": []})", "invalid type: sequence, expected a map at line 1 column 11"},
        {R"({"ratio": "1"})", R"(invalid type: string "1", expected f64 at line 1 column 11)"},
        {R"({"ratio": 1e999})", "number out of range at line 1 column 11"},
        {R"({"errors": [{}]})", "invalid type: map, expected a string at line 1 column 13"},
        {"[1]", "invalid type: integer `1`, expected struct Item at line 1 column 2"},
        {"\"doc\"", R"(invalid type: string "doc", expected struct Doc at line 1 column 1)"},
        {"null", "invalid type: null, expected struct Doc at line 1 column 1"},
        // integers
        {R"({"item": {"id": "a", "index": 3.0}})",
         "invalid type: floating point `3.0`, expected u32 at line 1 column 31"},
        {R"({"item": {"id": "a", "index": -1}})", "invalid value: integer `-1`, expected u32 at line 1 column 31"},
        {R"({"item": {"id": "a", "index": 1e2}})",
         "invalid type: floating point `1e2`, expected u32 at line 1 column 31"},
        {R"({"item": {"id": "a", "index": 4294967296}})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 31"},
        {R"({"item": {"id": "a", "index": 99999999999999999999}})",
         "invalid value: integer `99999999999999999999`, expected u32 at line 1 column 31"},
        {R"({"item": {"id": "a", "index": "1"}})", R"(invalid type: string "1", expected u32 at line 1 column 31)"},
        {R"({"item": {"id": "a", "index": null}})", "invalid type: null, expected u32 at line 1 column 31"},
        {R"({"ratio": null})", "invalid type: null, expected f64 at line 1 column 11"},
        {R"({"port": 65536})", "invalid value: integer `65536`, expected u16 at line 1 column 10"},
        {R"({"counts": {"a": 9223372036854775808}})",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 18"},
        // document level
        {"", "EOF while parsing a value at line 1 column 1"},
        {" \n\t ", "EOF while parsing a value at line 2 column 3"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"{}}", "trailing characters at line 1 column 3"},
        {"{}{}", "trailing characters at line 1 column 3"},
        {"{}\n\n  ,", "trailing characters at line 3 column 3"},
        // syntax
        {R"({"tags": ["a" "b"]})", "expected `,` or `]` at line 1 column 15"},
        {R"({"tags": ["a",]})", "trailing comma at line 1 column 15"},
        {R"({"item": {"id": "a", "index": 1,}})", "trailing comma at line 1 column 33"},
        {R"({"item" {}})", "expected `:` at line 1 column 9"},
        {R"({1: 2})", "key must be a string at line 1 column 2"},
        {R"({"tags": ["a)", "EOF while parsing a string at line 1 column 13"},
        {R"({"tags": ["a"])", "EOF while parsing an object at line 1 column 15"},
        {R"({"tags": ["a")", "EOF while parsing a list at line 1 column 14"},
        {R"({"tags": ["\q"]})", "invalid escape at line 1 column 13"},
        {R"({"tags": ["\ud800"]})", "lone leading surrogate in hex escape at line 1 column 12"},
        {"{\"tags\": [\"a\x01\"]}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 13"},
        {"{\"tags\": [\"\xff\"]}", "invalid unicode code point at line 1 column 12"},
        {R"({"ratio": 01})", "invalid number at line 1 column 12"},
        {R"({"ratio": -})", "invalid number at line 1 column 11"},
        {R"({"ratio": tru})", "expected ident at line 1 column 14"},
        {R"({"ratio": nul})", "expected ident at line 1 column 14"},
        // syntax inside values that are skipped is still checked
        {R"({"unknown": [1 2}, "tags": []})", "expected `,` or `]` at line 1 column 16"},
        {R"({"unknown": {"a": tru}})", "expected ident at line 1 column 22"},
        {R"({"unknown": tru})", "expected ident at line 1 column 16"},
        {R"({"unknown": 1.})", "invalid number at line 1 column 13"},
        {R"({"unknown": "\x"})", "invalid escape at line 1 column 15"},
        {R"({"unkn\own": 1})", "invalid escape at line 1 column 8"},
        // positions count lines and characters
        {"{\n  \"item\": {\n    \"id\": 5\n  }\n}", "invalid type: integer `5`, expected a string at line 3 column 11"},
        {"{\"tags\": [\"\xC3\xA9\xE4\xB8\xAD\", 1]}",
         "invalid type: integer `1`, expected a string at line 1 column 17"},
        {"{\r\n\"ratio\": true}", "invalid type: boolean `true`, expected f64 at line 2 column 10"},
    };
    // The JSON is printed on failure because many rows differ by only one character.
    for (const auto& c : cases) EXPECT_EQ(error_text(c.json), c.error) << c.json;
}

// -0 is accepted as 0 for an unsigned field, and blanks around the number are skipped because the
// row is spliced into a larger document.
TEST(JsonDecode, AcceptedIntegers) {
    struct Case {
        std::string json;
        std::uint32_t index;
    };
    const std::vector<Case> cases = {
        {"0", 0}, {"-0", 0}, {"7", 7}, {"4294967295", 4294967295u}, {" 12 ", 12},
    };
    for (const auto& c : cases) {
        // The raw string ends right after "index": so that the row's text becomes the number
        // itself.
        const auto doc = platform::json::decode_document<Doc>(R"({"item": {"id": "a", "index": )" + c.json + "}}");
        ASSERT_TRUE(doc) << c.json << ": " << doc.error().text();
        EXPECT_EQ(doc->item->index, c.index) << c.json;
    }
}

// Keys that differ only in case, such as "Index", are unknown and skipped rather than matched.
// Skipped content may hold any kind of value, including escapes and surrogate pairs, at any depth.
TEST(JsonDecode, UnknownKeysAreSkippedAtEveryDepth) {
    const auto doc = platform::json::decode_document<Doc>(R"({
        "first": {"a": [1, {"b": null, "c": [true, false, "x\"y\ud83d\ude00\u00e9"]}], "d": -1.5e-3},
        "item": {"extra": [[[]]], "id": "a", "Index": "ignored", "index": 2, "more": {}},
        "items": {"k": {"id": "k", "index": 1, "z": {"deep": [[{"e": 1}]]}}},
        "last": null
    })");
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_EQ(doc->item->index, 2u);
    EXPECT_EQ(doc->items.at("k").id, "k");
}

// The escaped key equals "id" once unescaped and fills the field, while "ID" stays an unknown key
// and is ignored.
TEST(JsonDecode, KeysMatchExactlyAfterUnescaping) {
    const auto doc = platform::json::decode_document<Doc>(R"({"item": {"\u0069d": "a", "index": 1, "ID": 5}})");
    ASSERT_TRUE(doc) << doc.error().text();
    EXPECT_EQ(doc->item->id, "a");
}

// Null for an optional field acts like absence, but the strings "" and "null" are real values.
TEST(JsonDecode, NullRules) {
    struct Case {
        std::string json;
        bool item_present;
        std::optional<std::string> note;
    };
    const std::vector<Case> cases = {
        {R"({})", false, std::nullopt},
        {R"({"item": null})", false, std::nullopt},
        {R"({"item": {"id": "a", "index": 1}})", true, std::nullopt},
        {R"({"item": {"id": "a", "index": 1, "note": null}})", true, std::nullopt},
        {R"({"item": {"id": "a", "index": 1, "note": ""}})", true, ""},
        {R"({"item": {"id": "a", "index": 1, "note": "null"}})", true, "null"},
    };
    for (const auto& c : cases) {
        const auto doc = platform::json::decode_document<Doc>(c.json);
        ASSERT_TRUE(doc) << c.json << ": " << doc.error().text();
        ASSERT_EQ(doc->item.has_value(), c.item_present) << c.json;
        if (doc->item) {
            EXPECT_EQ(doc->item->note, c.note) << c.json;
        }
    }
    // For the any-value, null is stored as a null value and is not treated as a missing field.
    const auto value_null = platform::json::decode_document<Doc>(R"({"value": null})");
    ASSERT_TRUE(value_null);
    EXPECT_TRUE(value_null->value.is_null());
}

// Unlike record fields, a repeated map key is not an error: the last value wins and the key keeps
// a single entry, in both the ordered and the unordered map.
TEST(JsonDecode, MapsKeepTheLastValueOfARepeatedKey) {
    const auto doc = platform::json::decode_document<Doc>(
        R"({"items": {"k": {"id": "first", "index": 1}, "j": {"id": "j", "index": 2}, "k": {"id": "last", "index": 3}},
            "counts": {"a": 1, "a": 2}})");
    ASSERT_TRUE(doc) << doc.error().text();
    ASSERT_EQ(doc->items.size(), 2u);
    EXPECT_EQ(doc->items.at("k").id, "last");
    EXPECT_EQ(doc->items.at("k").index, 3u);
    EXPECT_EQ(doc->counts.at("a"), 2);
}

// An array fills fields in member order. It may stop after the required ones, and null stands for
// an absent optional. A length that is too short or too long fails at the array's opening bracket
// (column 10), while an element of the wrong type is reported at that element (column 11).
TEST(JsonDecode, RecordsGivenAsArrays) {
    struct Case {
        std::string item;
        std::string error;  // empty when the item reads
        std::optional<std::string> note;
        bool flag;
    };
    const std::vector<Case> cases = {
        {R"(["a", 1, "n", true])", "", "n", true},
        {R"(["a", 1, null])", "", std::nullopt, false},
        {R"(["a", 1])", "", std::nullopt, false},
        {R"(["a"])", "invalid length 1, expected struct Item with 4 elements at line 1 column 10", std::nullopt, false},
        {R"([])", "invalid length 0, expected struct Item with 4 elements at line 1 column 10", std::nullopt, false},
        {R"(["a", 1, "n", true, 5])", "invalid length 5, expected struct Item with 4 elements at line 1 column 10",
         std::nullopt, false},
        {R"([1, 1])", "invalid type: integer `1`, expected a string at line 1 column 11", std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto doc = platform::json::decode_document<Doc>(R"({"item": )" + c.item + "}");
        if (!c.error.empty()) {
            ASSERT_FALSE(doc) << c.item;
            EXPECT_EQ(doc.error().text(), c.error) << c.item;
            continue;
        }
        ASSERT_TRUE(doc) << c.item << ": " << doc.error().text();
        EXPECT_EQ(doc->item->id, "a");
        EXPECT_EQ(doc->item->index, 1u);
        EXPECT_EQ(doc->item->note, c.note) << c.item;
        EXPECT_EQ(doc->item->flag, c.flag) << c.item;
    }
}

// The limit is 128 open containers. Worked example inside a record: the prefix {"value": takes 10
// columns, so the 127th bracket sits at 10 + 127 = column 137. With nested(126, "{}"), the inner
// {} is the 128th container and sits at the same column 137.
TEST(JsonDecode, NestingLimitCountsTheContainersThatAreRead) {
    struct Case {
        std::string json;
        std::string error;  // empty when it reads
    };
    const std::vector<Case> cases = {
        // an any-value at the root: the outermost array is level 1
        {nested(127), ""},
        {nested(128), "recursion limit exceeded at line 1 column 128"},
        // inside a record, which is level 1
        {R"({"value": )" + nested(126) + "}", ""},
        {R"({"value": )" + nested(127) + "}", "recursion limit exceeded at line 1 column 137"},
        {R"({"value": )" + nested(126, "{}") + "}", "recursion limit exceeded at line 1 column 137"},
        // skipped values may nest as deep as they like
        {R"({"unknown": )" + nested(100000, "{\"a\": 1}") + R"(, "ratio": 1})", ""},
    };
    for (const auto& c : cases) {
        // Rows starting with "[" are decoded as a bare Value, so the root array is level 1; the
        // others go through Doc, whose record is level 1.
        const platform::json::DecodeStatus status = c.json[0] == '['
                                                        ? status_of(platform::json::decode_document<Value>(c.json))
                                                        : status_of(platform::json::decode_document<Doc>(c.json));
        if (c.error.empty()) {
            // Only the first 40 characters are printed because the skipped row is 100000 levels
            // deep.
            EXPECT_TRUE(status) << c.json.substr(0, 40) << ": " << status.error().text();
        } else {
            ASSERT_FALSE(status) << c.json.substr(0, 40);
            EXPECT_EQ(status.error().text(), c.error);
        }
    }
}

// Errors raised inside a hand-written decoder also get positions, each at the cursor that reported
// it: column 10 for the 1 in [{"Red": 1}].
TEST(JsonDecode, CustomDecodersSeeTheKindAndPlaceErrors) {
    struct Case {
        std::string json;
        std::string result;
    };
    const std::vector<Case> cases = {
        {R"(["Red", {"Green": null}, "Green"])", "0 1 1"},
        {R"(["red"])", "unknown variant `red`, expected `Red` or `Green` at line 1 column 2"},
        {R"([{"Red": 1}])", "invalid type: integer `1`, expected unit at line 1 column 10"},
        {R"([{}])", "expected an object with one key at line 1 column 2"},
        {R"([1])", "invalid type: integer `1`, expected a string at line 1 column 2"},
    };
    for (const auto& c : cases) {
        const auto colors = platform::json::decode_document<std::vector<Color>>(c.json);
        std::string result;
        if (colors) {
            for (const Color color : *colors)
                result += (result.empty() ? "" : " ") + std::to_string(static_cast<int>(color));
        } else {
            result = colors.error().text();
        }
        EXPECT_EQ(result, c.result) << c.json;
    }
}

// Any decodable type may be the root, and the trailing-character check still applies: the second
// string starts at column 5.
TEST(JsonDecode, ScalarDocuments) {
    EXPECT_EQ(platform::json::decode_document<std::string>(R"( "a\tb" )").value(), "a\tb");
    EXPECT_EQ(platform::json::decode_document<std::uint32_t>("42").value(), 42u);
    EXPECT_EQ(platform::json::decode_document<std::string>(R"("a" "b")").error().text(),
              "trailing characters at line 1 column 5");
    EXPECT_EQ(platform::json::decode_document<bool>("true").value(), true);
    EXPECT_EQ(platform::json::decode_document<std::optional<std::string>>("null").value(), std::nullopt);
}

// Compact form drops blanks and rewrites numbers (2.50 to 2.5, -0 to 0, 1E2 to 100.0), and an
// integer above the u64 maximum becomes floating point. A repeated object key keeps its first
// place but takes the last value. Control characters are escaped again, while non-ASCII text is
// written as raw UTF-8.
TEST(JsonDecode, AnyValuesAreKeptInCompactForm) {
    struct Case {
        std::string json;
        std::string compact;
    };
    const std::vector<Case> cases = {
        {" null ", "null"},
        {"true", "true"},
        {R"( "x\u00e9\n\"" )", "\"x\xC3\xA9\\n\\\"\""},
        {"[1, 2.50, -0, 1E2, -12, 18446744073709551615, 18446744073709551616, 0.1]",
         "[1,2.5,0,100.0,-12,18446744073709551615,1.8446744073709552e+19,0.1]"},
        {R"({ "b" : [ ], "a" : { }, "b" : 1 })", R"({"b":1,"a":{}})"},
        {R"({"s": "\ud83d\ude00", "c": "\u0001"})", "{\"s\":\"\xF0\x9F\x98\x80\",\"c\":\"\\u0001\"}"},
    };
    for (const auto& c : cases) {
        const auto decoded = platform::json::decode_document<Value>(c.json);
        ASSERT_TRUE(decoded) << c.json << ": " << decoded.error().text();
        EXPECT_EQ(decoded->compact(), c.compact) << c.json;
        // The same value read by Value::parse.
        const auto parsed = Value::parse(c.json);
        ASSERT_TRUE(parsed) << c.json;
        // decode_document<Value> and Value::parse must agree, so the two ways of reading an
        // any-value cannot drift apart.
        EXPECT_EQ(*parsed, *decoded) << c.json;
    }
}

// Broken input never crashes the decoder and never decodes: truncations of a
// document and random byte changes, with a fixed seed.
TEST(JsonDecode, BrokenInputFailsCleanly) {
    // Uses every Doc field plus an array-form Item and skipped content, so cuts and byte changes
    // land in each kind of syntax.
    const std::string good = R"({"item": {"id": "a\n", "index": 7, "note": null, "flag": true},
        "items": {"x": ["x", 1], "y": {"id": "y", "index": 2, "skip": [1, {"z": "\u00e9"}]}},
        "tags": ["t"], "value": {"k": [1, 2.5e3, false]}, "counts": {"c": -3}, "ratio": 0.5})";
    ASSERT_TRUE(platform::json::decode_document<Doc>(good));
    // Prefixes run from empty up to two characters short of the whole document, and each must
    // fail; a line of at least 1 shows that a position was filled in.
    for (std::size_t length = 0; length + 1 < good.size(); ++length) {
        const std::string cut = good.substr(0, length);
        const auto result = platform::json::decode_document<Doc>(cut);
        ASSERT_FALSE(result) << cut;
        EXPECT_GE(result.error().line, 1u) << cut;
    }
    // The fixed seed makes every run try the same 3000 damaged documents, so a failure can be
    // reproduced.
    std::mt19937 random(1234);
    for (int round = 0; round < 3000; ++round) {
        std::string broken = good;
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int k = 0; k < changes; ++k) {
            // A change may leave the document valid, for instance inside a string or when it
            // writes the same byte back, so success is allowed and only failures are checked for a
            // position.
            broken[random() % broken.size()] = static_cast<char>(random() % 256);
        }
        const auto result = platform::json::decode_document<Doc>(broken);
        if (!result) {
            EXPECT_GE(result.error().line, 1u) << broken;
        }
    }
}

}  // namespace decode_test
