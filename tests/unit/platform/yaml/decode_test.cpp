/*
 * Tests the YAML record decoder. Each test feeds text to decode_document, which calls the decode
 * overload for the target type. These overloads drive a RecordReader: they declare required and
 * optional fields, then call finish to get a DecodeStatus. Failures are compared by their exact
 * text, which names what was met, what was expected, and a 1-based line and column; for example,
 * "a: b: c" fails at column 5, the second colon. Further tests cover how scalars become strings,
 * booleans and integers, as well as maps, aliases, callbacks, raw nodes, kept unknown keys, an
 * alias-amplified document under memory limits, and randomly damaged input.
 */
#include "platform/yaml/decode.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/bounded_child.hpp"

namespace unit_platform_yaml_decode_test {

namespace {

using platform::yaml::decode_document;
using platform::yaml::DecodeError;
using platform::yaml::DecodeStatus;
using platform::yaml::Node;
using platform::yaml::OwnedEntry;
using platform::yaml::OwnedNode;
using platform::yaml::RecordReader;

// Records shaped like the semantic-model files, local to these tests.
struct Argument {
    std::string name;
    std::string type;
    std::optional<std::string> description;
};
// searchable stays false when its key is absent. options tells an absent or null key (nullopt)
// apart from an empty list.
struct Dimension {
    std::string name;
    std::optional<std::string> description;
    bool searchable = false;
    std::optional<std::vector<std::string>> options;
};
struct Metric {
    std::string name;
    std::string expr;
    std::vector<Argument> args;
};
struct Relationship {
    std::string name;
    std::string source_col;
    std::string ref_col;
};
// The top record of every document in these tests; name is its only required field.
struct Model {
    std::string name;
    std::optional<std::string> description;
    std::vector<Dimension> dimensions;
    std::vector<Metric> metrics;
    std::vector<Relationship> entities;
};

// The string given to RecordReader is the wording after "expected" in type errors. The order of
// the required calls decides which missing field is reported first.
DecodeStatus decode(const Node& node, Argument& a) {
    RecordReader r(node, "struct Argument");
    r.required("name", a.name);
    r.required("type", a.type);
    r.optional("description", a.description);
    return r.finish();
}
DecodeStatus decode(const Node& node, Dimension& d) {
    RecordReader r(node, "struct Dimension");
    r.required("name", d.name);
    r.optional("description", d.description);
    r.optional("searchable", d.searchable);
    r.optional("options", d.options);
    return r.finish();
}
DecodeStatus decode(const Node& node, Metric& m) {
    RecordReader r(node, "struct Metric");
    r.required("name", m.name);
    r.required("expr", m.expr);
    r.optional("args", m.args);
    return r.finish();
}
// With only name given, source_col is reported missing before ref_col, because it is declared
// first.
DecodeStatus decode(const Node& node, Relationship& rel) {
    RecordReader r(node, "struct Relationship");
    r.required("name", rel.name);
    r.required("source_col", rel.source_col);
    r.required("ref_col", rel.ref_col);
    return r.finish();
}
// An empty value for a list field decodes to an empty list, while ~ or null is a type error.
DecodeStatus decode(const Node& node, Model& m) {
    RecordReader r(node, "struct Model");
    r.required("name", m.name);
    r.optional("description", m.description);
    r.optional("dimensions", m.dimensions);
    r.optional("metrics", m.metrics);
    r.optional("entities", m.entities);
    return r.finish();
}

// On failure, the expectation reports the text and the error, and a default Model is returned so
// the calling test can go on.
Model decode_ok(std::string_view text) {
    auto model = decode_document<Model>(text);
    EXPECT_TRUE(model) << text << "\n" << model.error().text();
    return model ? *model : Model{};
}

TEST(YamlDecode, ErrorTextsAndPositions) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        // The document itself.
        {"", "missing field `name` at line 1 column 1"},
        {"# only a comment\n", "missing field `name` at line 1 column 1"},
        {"- a\n", "invalid type: sequence, expected struct Model at line 1 column 1"},
        {"hello", "invalid type: string \"hello\", expected struct Model at line 1 column 1"},
        {"'quoted'", "invalid type: string \"quoted\", expected struct Model at line 1 column 1"},
        {"~", "invalid type: null, expected struct Model at line 1 column 1"},
        {"5", "invalid type: integer `5`, expected struct Model at line 1 column 1"},
        {"a: b: c", "mapping values are not allowed in this context at line 1 column 5"},
        {"name: a\n---\nname: b\n", "expected a single document, found another document at line 2 column 1"},
        // Keys.
        {"Name: x", "missing field `name` at line 1 column 1"},
        {"name: a\nname: b", "duplicate field `name` at line 2 column 1"},
        {"name: a\ndescription:\ndescription: x", "duplicate field `description` at line 3 column 1"},
        {"description: ~\nname: a\ndescription: ~", "duplicate field `description` at line 3 column 1"},
        {"? [a]\n: b\nname: x", "invalid type: sequence, expected field identifier at line 1 column 3"},
        {"? {a: 1}\n: b\nname: x", "invalid type: map, expected field identifier at line 1 column 3"},
        // Strings.
        {"name: [a]", "invalid type: sequence, expected a string at line 1 column 7"},
        {"name: {a: 1}", "invalid type: map, expected a string at line 1 column 7"},
        {"name: x\ndescription: [a]", "invalid type: sequence, expected a string at line 2 column 14"},
        // Lists.
        {"name: x\ndimensions: ~", "invalid type: null, expected a sequence at line 2 column 13"},
        {"name: x\ndimensions: null", "invalid type: null, expected a sequence at line 2 column 13"},
        {"name: x\ndimensions: abc", "invalid type: string \"abc\", expected a sequence at line 2 column 13"},
        {"name: x\ndimensions: true", "invalid type: boolean `true`, expected a sequence at line 2 column 13"},
        {"name: x\ndimensions: {a: 1}", "invalid type: map, expected a sequence at line 2 column 13"},
        {"name: x\ndimensions:\n  - just_a_string",
         "invalid type: string \"just_a_string\", expected struct Dimension at line 3 column 5"},
        {"name: x\ndimensions:\n  -\n", "missing field `name` at line 3 column 4"},
        {"name: x\ndimensions:\n  - ~\n", "invalid type: null, expected struct Dimension at line 3 column 5"},
        // Booleans.
        {"name: x\ndimensions:\n  - name: d\n    searchable: yes",
         "invalid type: string \"yes\", expected a boolean at line 4 column 17"},
        {"name: x\ndimensions: [{name: d, searchable: \"true\"}]",
         "invalid type: string \"true\", expected a boolean at line 2 column 36"},
        {"name: x\ndimensions: [{name: d, searchable: 1}]",
         "invalid type: integer `1`, expected a boolean at line 2 column 36"},
        {"name: x\ndimensions: [{name: d, searchable: 1.5}]",
         "invalid type: floating point `1.5`, expected a boolean at line 2 column 36"},
        {"name: x\ndimensions:\n  - name: d\n    searchable:\n",
         "invalid type: null, expected a boolean at line 4 column 16"},
        // Optional lists.
        {"name: x\ndimensions: [{name: d, options: x}]",
         "invalid type: string \"x\", expected a sequence at line 2 column 33"},
        {"name: x\ndimensions: [{name: d, options: [[a]]}]",
         "invalid type: sequence, expected a string at line 2 column 34"},
        // Missing fields, in declaration order, at the record's position.
        {"name: x\nmetrics:\n  - name: m\n", "missing field `expr` at line 3 column 5"},
        {"name: x\nmetrics:\n  - name: m\n    expr: e\n    args:\n      - name: a\n",
         "missing field `type` at line 6 column 9"},
        {"name: x\nmetrics: [{name: m, expr: e, args: [{}]}]", "missing field `name` at line 2 column 37"},
        {"name: x\nentities:\n  - name: r\n", "missing field `source_col` at line 3 column 5"},
        // The first error in document order wins.
        {"name: [a]\ndimensions: ~", "invalid type: sequence, expected a string at line 1 column 7"},
        {"dimensions: ~\nname: x\nname: y", "invalid type: null, expected a sequence at line 1 column 13"},
        {"dimensions: [x]\n", "invalid type: string \"x\", expected struct Dimension at line 1 column 14"},
        // Quotes, backslashes and control characters are escaped in what was met.
        {"name: x\ndimensions: \"a\\\"b\\\\c\\td\"",
         "invalid type: string \"a\\\"b\\\\c\\td\", expected a sequence at line 2 column 13"},
    };
    // ASSERT_FALSE ends the test at the first case that unexpectedly decodes, so later cases are
    // not checked.
    for (const Case& c : cases) {
        const auto model = decode_document<Model>(c.text);
        ASSERT_FALSE(model) << c.text;
        EXPECT_EQ(model.error().text(), c.error) << c.text;
    }
}

// A string field takes the scalar's text as written, without YAML's type resolution. So null, ~,
// yes and 0x1F stay text; escapes in double quotes are still processed, and a literal block keeps
// its final newline.
TEST(YamlDecode, StringsTakeAnyScalarsTextExactly) {
    struct Case {
        std::string yaml;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"name:", ""},
        {"name: ''", ""},
        {"name: null", "null"},
        {"name: ~", "~"},
        {"name: 123", "123"},
        {"name: 1.50", "1.50"},
        {"name: true", "true"},
        {"name: yes", "yes"},
        {"name: 0x1F", "0x1F"},
        {"name: ' a '", " a "},
        {"name: \"t\\tb\"", "t\tb"},
        {"name: |\n  a\n  b\n", "a\nb\n"},
        {"name: 中文 😀", "中文 😀"},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_ok(c.yaml).name, c.name) << c.yaml;
}

// Only an empty value, ~, and null in its three casings give none. Quoted forms keep their text,
// and words such as nil, false and 0 are kept as strings.
TEST(YamlDecode, OptionalStringsAreNoneForEmptyAndPlainNull) {
    struct Case {
        std::string value;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"", std::nullopt},
        {"~", std::nullopt},
        {"null", std::nullopt},
        {"Null", std::nullopt},
        {"NULL", std::nullopt},
        {"'null'", "null"},
        {"\"~\"", "~"},
        {"''", ""},
        {"nil", "nil"},
        {"false", "false"},
        {"0", "0"},
    };
    for (const Case& c : cases) {
        const Model m = decode_ok("name: x\ndescription: " + c.value + "\n");
        EXPECT_EQ(m.description, c.expected) << c.value;
    }
    // A key that is absent also leaves the optional empty.
    EXPECT_EQ(decode_ok("name: x").description, std::nullopt);
}

// Only true and false are accepted, each in lowercase, capitalized or uppercase form. Words like
// yes, on and 1, a quoted 'true', the mixed-case tRUE and an empty value all fail.
TEST(YamlDecode, BooleansAreThePlainWordsOnly) {
    struct Case {
        std::string value;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"true", true}, {"True", true}, {"TRUE", true}, {"false", false}, {"False", false}, {"FALSE", false},
    };
    for (const Case& c : cases) {
        const Model m = decode_ok("name: x\ndimensions: [{name: d, searchable: " + c.value + "}]");
        ASSERT_EQ(m.dimensions.size(), 1u);
        EXPECT_EQ(m.dimensions[0].searchable, c.expected) << c.value;
    }
    // Each bad spelling must make the whole document fail, not fall back to false.
    for (const std::string bad : {"yes", "no", "on", "y", "1", "0", "'true'", "tRUE", ""}) {
        EXPECT_FALSE(decode_document<Model>("name: x\ndimensions: [{name: d, searchable: " + bad + "}]")) << bad;
    }
}

// For a plain list, an empty value and [] both give an empty vector. For an optional list, absent
// and ~ give nullopt while [] gives an empty vector, and the number 2 becomes the string "2".
TEST(YamlDecode, ListsAndOptionalLists) {
    EXPECT_TRUE(decode_ok("name: x\ndimensions:\n").dimensions.empty());
    EXPECT_TRUE(decode_ok("name: x\ndimensions: []\n").dimensions.empty());

    const Model m = decode_ok(
        "name: x\n"
        "dimensions:\n"
        "  - name: a\n"
        "  - name: b\n"
        "    options: []\n"
        "  - name: c\n"
        "    options: ~\n"
        "  - name: d\n"
        "    options: [p, 2, 'q']\n");
    ASSERT_EQ(m.dimensions.size(), 4u);
    EXPECT_EQ(m.dimensions[0].name, "a");
    EXPECT_EQ(m.dimensions[0].options, std::nullopt);
    EXPECT_EQ(m.dimensions[1].options, std::vector<std::string>{});
    EXPECT_EQ(m.dimensions[2].options, std::nullopt);
    EXPECT_EQ(m.dimensions[3].options, (std::vector<std::string>{"p", "2", "q"}));
    EXPECT_FALSE(m.dimensions[0].searchable);
}

// Unknown keys are skipped along with their nested values. Repeating an unknown key is not
// reported as a duplicate.
TEST(YamlDecode, UnknownKeysAreSkippedWithTheirValues) {
    const Model m = decode_ok(
        "tags: {a: [1, {b: c}], d: ~}\n"
        "name: orders\n"
        "meta:\n"
        "  - x\n"
        "  - [y, z]\n"
        "unknown: 1\n"
        "unknown: 2\n");
    EXPECT_EQ(m.name, "orders");
}

// An alias decodes as the node it refers to, under the same rules. The anchors here sit on unknown
// keys that are otherwise skipped.
TEST(YamlDecode, AliasesAreFollowed) {
    const Model m = decode_ok(
        "common: &dim {name: shared, searchable: true}\n"
        "label: &label orders\n"
        "name: *label\n"
        "dimensions: [*dim, *dim]\n");
    EXPECT_EQ(m.name, "orders");
    ASSERT_EQ(m.dimensions.size(), 2u);
    EXPECT_EQ(m.dimensions[1].name, "shared");
    EXPECT_TRUE(m.dimensions[1].searchable);

    const auto bad = decode_document<Model>("flag: &f yes\nname: x\ndimensions: [{name: d, searchable: *f}]");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text(), "invalid type: string \"yes\", expected a boolean at line 3 column 36");
}

// Each field here can also be spelled with a second key name through also_named.
struct Settings {
    std::optional<std::string> schema;
    std::optional<std::string> database;
};
// A key and its second name count as one field. Setting both is a duplicate, reported under the
// first name whichever spelling came first.
DecodeStatus decode(const Node& node, Settings& s) {
    RecordReader r(node, "struct Settings");
    r.optional("schema", s.schema).also_named("dataset_id");
    r.optional("database", s.database).also_named("project_id");
    return r.finish();
}

TEST(YamlDecode, SecondKeyNamesFillTheSameField) {
    // project_id: 5 gives the string "5", because string fields take the scalar's text.
    const auto s = decode_document<Settings>("dataset_id: raw\nproject_id: 5\n");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->schema, "raw");
    EXPECT_EQ(s->database, "5");

    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"schema: a\ndataset_id: b", "duplicate field `schema` at line 2 column 1"},
        {"dataset_id: a\nschema: b", "duplicate field `schema` at line 2 column 1"},
        {"project_id: a\nproject_id: b", "duplicate field `database` at line 2 column 1"},
    };
    for (const Case& c : cases) {
        const auto bad = decode_document<Settings>(c.text);
        ASSERT_FALSE(bad) << c.text;
        EXPECT_EQ(bad.error().text(), c.error);
    }
    // An empty document is a record with nothing set.
    const auto empty = decode_document<Settings>("# nothing\n");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->schema, std::nullopt);
}

// The field widths set the range checks: u16, u32 and i64.
struct Numbers {
    std::uint16_t port = 0;
    std::uint32_t count = 0;
    std::int64_t offset = 0;
};
DecodeStatus decode(const Node& node, Numbers& n) {
    RecordReader r(node, "struct Numbers");
    r.optional("port", n.port);
    r.optional("count", n.count);
    r.optional("offset", n.offset);
    return r.finish();
}

// Hex (0x) and octal (0o) prefixes and a leading + are accepted, and -0 gives 0 even for unsigned
// fields. A number out of range is an "invalid value"; a value of the wrong kind, including quoted
// '5' and 1_000, is an "invalid type".
TEST(YamlDecode, Integers) {
    struct Case {
        std::string text;
        std::string error;  // empty: success
        Numbers expected;
    };
    const std::vector<Case> cases = {
        {"port: 8080\ncount: 4294967295\noffset: -9223372036854775808", "", {8080, 4294967295u, INT64_MIN}},
        {"port: 0x1F\ncount: 0o17\noffset: +42", "", {31, 15, 42}},
        {"port: -0\noffset: 9223372036854775807", "", {0, 0, INT64_MAX}},
        {"port: 70000", "invalid value: integer `70000`, expected u16 at line 1 column 7", {}},
        {"port: -1", "invalid value: integer `-1`, expected u16 at line 1 column 7", {}},
        {"count: 99999999999999999999999",
         "invalid value: integer `99999999999999999999999`, expected u32 at line 1 column 8",
         {}},
        {"offset: 9223372036854775808",
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 9",
         {}},
        {"port: '5'", "invalid type: string \"5\", expected u16 at line 1 column 7", {}},
        {"port: 1.5", "invalid type: floating point `1.5`, expected u16 at line 1 column 7", {}},
        {"port: 1_000", "invalid type: string \"1_000\", expected u16 at line 1 column 7", {}},
        {"port:", "invalid type: null, expected u16 at line 1 column 6", {}},
    };
    // Fields absent from the text keep their default 0, which is what the empty expected Numbers
    // holds.
    for (const Case& c : cases) {
        const auto n = decode_document<Numbers>(c.text);
        if (c.error.empty()) {
            ASSERT_TRUE(n) << c.text << ": " << n.error().text();
            EXPECT_EQ(n->port, c.expected.port) << c.text;
            EXPECT_EQ(n->count, c.expected.count) << c.text;
            EXPECT_EQ(n->offset, c.expected.offset) << c.text;
        } else {
            ASSERT_FALSE(n) << c.text;
            EXPECT_EQ(n.error().text(), c.error);
        }
    }
}

// Map values follow the list rules, so "a:" gives an empty list and "5: ~" is an error. Keys must
// be scalars and are taken as strings, including '' and 5.
TEST(YamlDecode, Maps) {
    using Map = std::map<std::string, std::vector<std::string>>;
    const auto ok = decode_document<Map>("b: [x]\na: []\n5: ~\n");
    ASSERT_FALSE(ok);  // a plain null is not a sequence
    EXPECT_EQ(ok.error().text(), "invalid type: null, expected a sequence at line 3 column 4");

    const auto m = decode_document<Map>("b: [x]\na:\n'': [y]\n");
    ASSERT_TRUE(m) << m.error().text();
    // std::map sorts its keys, so this comparison does not depend on document order.
    EXPECT_EQ(*m, (Map{{"a", {}}, {"b", {"x"}}, {"", {"y"}}}));

    struct Case {
        std::string text;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"[a]", "invalid type: sequence, expected a map at line 1 column 1"},
        {"a: [x]\na: [y]", "duplicate entry with key \"a\" at line 2 column 1"},
        {"? [k]\n: [v]", "invalid type: sequence, expected a string at line 1 column 3"},
    };
    for (const Case& c : cases) {
        const auto bad = decode_document<Map>(c.text);
        ASSERT_FALSE(bad) << c.text;
        EXPECT_EQ(bad.error().text(), c.error);
    }
    // An empty document decodes as an empty map.
    EXPECT_TRUE(decode_document<Map>("")->empty());
}

// raw keeps a value as an owned node tree, and rest collects unknown entries in document order.
struct Group {
    std::optional<std::string> schema;
    std::vector<std::string> seen;
    OwnedNode raw;
    std::vector<OwnedEntry> rest;
};
DecodeStatus decode(const Node& node, Group& g) {
    RecordReader r(node, "struct Group");
    r.optional("schema", g.schema);
    r.optional("raw", g.raw);
    // optional_with passes the value node to a callback. The callback reports its own type error,
    // and the wording it gives to type_error appears after "expected".
    r.optional_with("children", [&g](const Node& value) -> DecodeStatus {
        if (!value.is_mapping()) return std::unexpected(platform::yaml::type_error(value, "a group map"));
        for (const auto& e : value.entries()) g.seen.emplace_back(e.key->text());
        return {};
    });
    // keep_unknown sends unknown keys into g.rest instead of skipping them.
    r.keep_unknown(g.rest);
    return r.finish();
}

TEST(YamlDecode, CallbacksRawNodesAndUnknownKeysKept) {
    const auto g = decode_document<Group>(
        "first: 1\n"
        "children: {a: 1, b: {c: 2}}\n"
        "raw: &r {k: [v, 'w']}\n"
        "schema: s\n"
        "last: *r\n");
    ASSERT_TRUE(g) << g.error().text();
    EXPECT_EQ(g->schema, "s");
    EXPECT_EQ(g->seen, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(g->raw.kind, platform::yaml::NodeKind::mapping);
    ASSERT_EQ(g->raw.entries.size(), 1u);
    EXPECT_EQ(g->raw.entries[0].key.text, "k");
    ASSERT_EQ(g->raw.entries[0].value.items.size(), 2u);
    EXPECT_EQ(g->raw.entries[0].value.items[1].text, "w");
    // The owned copy keeps each scalar's quoting style as well as its text.
    EXPECT_EQ(g->raw.entries[0].value.items[1].style, platform::yaml::ScalarStyle::single_quoted);
    ASSERT_EQ(g->rest.size(), 2u);
    EXPECT_EQ(g->rest[0].key.text, "first");
    EXPECT_EQ(g->rest[0].value.text, "1");
    EXPECT_EQ(g->rest[1].key.text, "last");
    // An alias among the kept keys is resolved, so it compares equal to the node its anchor holds.
    EXPECT_EQ(g->rest[1].value, g->raw);

    const auto bad = decode_document<Group>("children: [a]");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text(), "invalid type: sequence, expected a group map at line 1 column 11");
}

// Converting a DecodeError to platform::Error adds the position to the message. A position of 0, 0
// adds nothing to text().
TEST(YamlDecode, ErrorsConvertToTheGeneralError) {
    const DecodeError with_position{"missing field `url`", 3, 7};
    const platform::Error e = with_position;
    EXPECT_EQ(e.outermost(), "missing field `url` at line 3 column 7");
    EXPECT_EQ((DecodeError{"no position", 0, 0}.text()), "no position");
}

// A megabyte of text aliased thousands of times would decode into gigabytes;
// the reader refuses it before anything is copied, well within the memory a
// real model file needs.
TEST(YamlDecode, AnAliasAmplifiedDocumentFailsWithBoundedMemory) {
    // A 1 MiB scalar is anchored once and then aliased 4000 times, which would expand to about
    // 4000 MiB.
    std::string text = "name: orders\ndescription: &d " + std::string(std::size_t{1} << 20, 'x') + "\ndimensions:\n";
    for (int i = 0; i < 4000; ++i) text += "  - {name: d" + std::to_string(i) + ", description: *d}\n";
    // The decode runs in a child limited to 20 seconds and 256 MiB of address space.
    const auto seen = test_support::run_bounded(
        [&] {
            const auto model = decode_document<Model>(text);
            return model ? std::string("decoded") : model.error().text();
        },
        {.time = std::chrono::seconds(20), .address_space = std::size_t{256} << 20});
    // An empty result means the child did not finish within those limits.
    ASSERT_TRUE(seen) << "the decoder ran out of time or memory";
    EXPECT_EQ(*seen, "alias expansion limit exceeded at line 34 column 30");
}

// Truncated and randomly damaged documents must give a value or an error,
// never a crash; the sanitizer build checks the memory side.
TEST(YamlDecode, DamagedInputNeverCrashes) {
    const std::string good =
        "name: orders\n"
        "description: &d \"All orders\"\n"
        "dimensions:\n"
        "  - name: id\n"
        "    searchable: true\n"
        "    options: [a, 'b', \"c\"]\n"
        "  - {name: status, description: *d}\n"
        "metrics:\n"
        "  - name: total\n"
        "    expr: sum(amount)\n"
        "    args:\n"
        "      - {name: x, type: int}\n"
        "entities: []\n";
    // The undamaged document must decode, so any failure below comes from the damage.
    ASSERT_TRUE(decode_document<Model>(good));
    // Every prefix is tried, from the empty string to the whole text.
    for (std::size_t n = 0; n <= good.size(); ++n) (void)decode_document<Model>(good.substr(0, n));

    // A fixed seed makes every run apply the same edits, so a failure can be reproduced.
    std::mt19937 rng(20240601);
    const std::string alphabet = "-:[]{},&*!|>'\"#? \n\t\\~0a\xc3\xa9\xff";
    for (int round = 0; round < 2000; ++round) {
        std::string text = good;
        // Each round makes 1 to 4 edits to a fresh copy. At most 4 characters are removed from the
        // long text, so text.size() is never zero in the modulo below.
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < edits; ++k) {
            const std::size_t at = rng() % text.size();
            const char c = alphabet[rng() % alphabet.size()];
            // The three cases are replace, insert before a position, and erase one character.
            switch (rng() % 3) {
                case 0: text[at] = c; break;
                case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c); break;
                default: text.erase(at, 1); break;
            }
        }
        const auto model = decode_document<Model>(text);
        // A failed decode must still carry a message.
        if (!model) {
            EXPECT_FALSE(model.error().message.empty());
        }
    }
}

}  // namespace

}  // namespace unit_platform_yaml_decode_test
