/*
 * Tests for platform::yaml::parse, which turns one YAML document into a Document whose root() is a
 * tree of Node values, or returns an error whose text() joins a message with a 1-based line and
 * column. The tests pin down the tree shape, scalar styles and expanded tags, where each node's
 * position points, and how duplicate keys, anchors and aliases are read. They also fix the exact
 * error texts and the depth and alias-expansion limits. parse_ok wraps parse for inputs that must
 * succeed, so most tests read the tree straight from its result.
 */
#include "platform/yaml/node.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace unit_platform_yaml_node_test {

namespace {

using platform::yaml::Document;
using platform::yaml::Node;
using platform::yaml::NodeKind;
using platform::yaml::ScalarStyle;

// On a failed parse the EXPECT_TRUE records the error text, so a test that expects success shows
// in its log why the input was rejected.
Document parse_ok(std::string_view text) {
    auto doc = platform::yaml::parse(text);
    EXPECT_TRUE(doc) << doc.error().text();
    return std::move(*doc);
}

TEST(YamlParse, BuildsTheTreeWithPositionsStylesAndTags) {
    const Document doc = parse_ok(
        "name: orders\n"
        "quoted: 'single'\n"
        "dq: \"double\"\n"
        "lit: |\n"
        "  line\n"
        "fold: >\n"
        "  a\n"
        "  b\n"
        "list:\n"
        "  - 1\n"
        "  - !!str 2\n"
        "map: {k: v}\n");
    const Node& root = doc.root();
    ASSERT_TRUE(root.is_mapping());
    EXPECT_EQ(root.size(), 7u);
    EXPECT_EQ(root.line(), 1u);
    EXPECT_EQ(root.column(), 1u);

    struct Case {
        std::string key;
        std::string text;
        ScalarStyle style;
        std::size_t line;
        std::size_t column;
    };
    // Positions are 1-based and point at the value's first character: "name: " is six characters,
    // so orders is at column 7; a quoted value starts at its quote and a block scalar at its | or
    // > indicator. The literal keeps its final line break, and the folded one joins its two lines
    // with a space.
    const std::vector<Case> cases = {
        {"name", "orders", ScalarStyle::plain, 1, 7},       {"quoted", "single", ScalarStyle::single_quoted, 2, 9},
        {"dq", "double", ScalarStyle::double_quoted, 3, 5}, {"lit", "line\n", ScalarStyle::literal, 4, 6},
        {"fold", "a b\n", ScalarStyle::folded, 6, 7},
    };
    for (const Case& c : cases) {
        const Node* value = root.find(c.key);
        ASSERT_NE(value, nullptr) << c.key;
        EXPECT_TRUE(value->is_scalar()) << c.key;
        EXPECT_EQ(value->text(), c.text) << c.key;
        EXPECT_EQ(value->style(), c.style) << c.key;
        EXPECT_EQ(value->line(), c.line) << c.key;
        EXPECT_EQ(value->column(), c.column) << c.key;
    }

    const Node* list = root.find("list");
    ASSERT_TRUE(list && list->is_sequence());
    ASSERT_EQ(list->items().size(), 2u);
    EXPECT_EQ(list->items()[0]->text(), "1");
    // An untagged plain scalar has an empty tag, while the !!str shorthand comes back expanded to
    // the full tag name.
    EXPECT_EQ(list->items()[0]->tag(), "");
    EXPECT_EQ(list->items()[1]->text(), "2");
    EXPECT_EQ(list->items()[1]->tag(), "tag:yaml.org,2002:str");
    // The position is that of the tag: in "  - !!str 2" the tag starts at column 5, the text 2
    // only at column 11.
    EXPECT_EQ(list->items()[1]->line(), 11u);
    EXPECT_EQ(list->items()[1]->column(), 5u);

    const Node* map = root.find("map");
    ASSERT_TRUE(map && map->is_mapping());
    ASSERT_EQ(map->entries().size(), 1u);
    EXPECT_EQ(map->entries()[0].key->text(), "k");
    EXPECT_EQ(map->entries()[0].value->text(), "v");
    EXPECT_EQ(root.find("missing"), nullptr);
}

TEST(YamlParse, KeepsDuplicateKeysInDocumentOrder) {
    const Document doc = parse_ok("a: 1\nb: 2\na: 3\n");
    const auto entries = doc.root().entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].key->text(), "a");
    EXPECT_EQ(entries[2].value->text(), "3");
    // find returns the first entry for a key, so the later duplicate a: 3 is reachable only
    // through entries().
    EXPECT_EQ(doc.root().find("a")->text(), "1");
}

TEST(YamlParse, EmptyAndCommentOnlyDocumentsAreAnEmptyPlainScalar) {
    // Blank text, comments, a bare start marker, and a start marker followed by an end marker all
    // yield the same root: an empty plain scalar that also counts as null.
    for (const std::string text : {"", "\n\n", "   \n", "# only a comment\n", "# a\n\n# b", "---\n", "--- # c\n..."}) {
        const Document doc = parse_ok(text);
        EXPECT_TRUE(doc.root().is_empty()) << text;
        EXPECT_TRUE(doc.root().is_null()) << text;
        EXPECT_EQ(doc.root().text(), "") << text;
    }
}

TEST(YamlParse, NullWordsAreOnlyPlain) {
    struct Case {
        std::string text;
        bool is_null;
        bool is_empty;
    };
    // Null needs a plain scalar that is empty, ~, or null in all-lower, capitalized or all-upper
    // case, so nULL and a quoted null are strings. is_empty holds only for the missing value after
    // "v:", not for an empty quoted string or [].
    const std::vector<Case> cases = {
        {"v:", true, true},       {"v: ~", true, false},     {"v: null", true, false},    {"v: Null", true, false},
        {"v: NULL", true, false}, {"v: nULL", false, false}, {"v: 'null'", false, false}, {"v: \"\"", false, false},
        {"v: ''", false, false},  {"v: []", false, false},
    };
    for (const Case& c : cases) {
        const Document doc = parse_ok(c.text);
        const Node* v = doc.root().find("v");
        ASSERT_NE(v, nullptr) << c.text;
        EXPECT_EQ(v->is_null(), c.is_null) << c.text;
        EXPECT_EQ(v->is_empty(), c.is_empty) << c.text;
    }
}

TEST(YamlParse, AliasesReadAsTheAnchoredNodeAtTheirOwnPosition) {
    const Document doc = parse_ok(
        "base: &b\n"
        "  name: x\n"
        "  tags: [a, b]\n"
        "copy: *b\n"
        "word: &w hello\n"
        "again: *w\n");
    const Node* copy = doc.root().find("copy");
    ASSERT_TRUE(copy && copy->is_mapping());
    EXPECT_EQ(copy->line(), 4u);
    EXPECT_EQ(copy->column(), 7u);
    EXPECT_EQ(copy->find("name")->text(), "x");
    EXPECT_EQ(copy->find("tags")->size(), 2u);
    const Node* again = doc.root().find("again");
    ASSERT_TRUE(again && again->is_scalar());
    EXPECT_EQ(again->text(), "hello");
    EXPECT_EQ(again->line(), 6u);
}

TEST(YamlParse, ALaterAnchorOfTheSameNameWins) {
    // An anchor name may be defined again; an alias reads the most recent definition before it.
    const Document doc = parse_ok("a: &x one\nb: &x two\nc: *x\n");
    EXPECT_EQ(doc.root().find("c")->text(), "two");
}

TEST(YamlParse, ErrorsCarryTheirTextAndPosition) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Columns count characters, not bytes: in the last case é takes one column, so the bad byte
    // after it is at column 5. A second document, even an empty one, is reported at its ---
    // marker, and an alias inside the node it names is reported at the *.
    const std::vector<Case> cases = {
        {"a: b: c", "mapping values are not allowed in this context at line 1 column 5"},
        {"a: 1\n b: 2", "mapping values are not allowed in this context at line 2 column 3"},
        {"- a\nb: c", "did not find expected '-' indicator at line 2 column 1"},
        {"a: \"x", "found unexpected end of stream at line 1 column 6"},
        {"a: @b", "found character that cannot start any token at line 1 column 4"},
        {"a: 1\n---\nb: 2", "expected a single document, found another document at line 2 column 1"},
        {"---\n---\n", "expected a single document, found another document at line 2 column 1"},
        {"a: *nowhere", "found undefined alias at line 1 column 4"},
        {"a: &x [*x]", "found recursive alias at line 1 column 8"},
        {"a: \x01", "control characters are not allowed at line 1 column 4"},
        {"a: b\nc: \xff", "invalid leading UTF-8 octet at line 2 column 4"},
        {"a: é\xff", "invalid leading UTF-8 octet at line 1 column 5"},
    };
    for (const Case& c : cases) {
        const auto doc = platform::yaml::parse(c.text);
        ASSERT_FALSE(doc) << c.text;
        EXPECT_EQ(doc.error().text(), c.error) << c.text;
    }
}

TEST(YamlParse, NestingBeyondTheLimitFails) {
    const std::size_t limit = platform::yaml::max_depth;
    const std::string deep_ok = std::string(limit, '[') + std::string(limit, ']');
    EXPECT_TRUE(platform::yaml::parse(deep_ok));
    // The extra [ sits at column limit + 1, one column per bracket, and that is where the error
    // points.
    const std::string too_deep = std::string(limit + 1, '[') + std::string(limit + 1, ']');
    const auto doc = platform::yaml::parse(too_deep);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message, "recursion limit exceeded");
    EXPECT_EQ(doc.error().column, limit + 1);
}

TEST(YamlParse, AnAliasBombFails) {
    // Each level doubles the expanded size: 2^40 nodes from a few lines.
    std::string text = "l0: &l0 [x, x]\n";
    // The source stays at 41 short lines and shallow nesting, so the failure can only come from
    // counting what the aliases expand to.
    for (int i = 1; i <= 40; ++i) {
        text += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [*l" + std::to_string(i - 1) + ", *l" +
                std::to_string(i - 1) + "]\n";
    }
    const auto doc = platform::yaml::parse(text);
    ASSERT_FALSE(doc);
    EXPECT_EQ(doc.error().message, "alias expansion limit exceeded");
}

TEST(YamlParse, ModestAliasUseIsFine) {
    std::string text = "base: &b {name: x, type: y}\nitems:\n";
    // A thousand aliases of a small mapping stay under the expansion limit, and each reads as one
    // item.
    for (int i = 0; i < 1000; ++i) text += "  - *b\n";
    const Document doc = parse_ok(text);
    EXPECT_EQ(doc.root().find("items")->size(), 1000u);
}

// A long text given an anchor and then aliased again and again: few nodes, but
// every alias stands for the whole text.
std::string aliased_text(std::size_t text_size, std::size_t aliases, std::size_t other_text = 0) {
    std::string text = "text: &t " + std::string(text_size, 'x') + "\n";
    if (other_text > 0) text += "other: " + std::string(other_text, 'y') + "\n";
    text += "uses:\n";
    for (std::size_t i = 0; i < aliases; ++i) text += "  - *t\n";
    return text;
}

TEST(YamlParse, AliasedTextIsBoundedByItsExpandedSize) {
    constexpr std::size_t MiB = std::size_t{1} << 20;
    struct Case {
        const char* name;
        std::size_t text_size;
        std::size_t aliases;
        std::size_t other_text;
        std::size_t failing_alias;  // the first alias past the bound (1 for the first); 0: none
    };
    // Up to 32 MiB of text whatever the source, and up to 16 times the source
    // beyond that. The first alias past the bound is the one reported.
    for (const Case& c : {
             // For the first case the source is about 1 MiB, so the fixed 32 MiB applies: the
             // anchored text plus 30 copies make 31 MiB, and the 31st copy goes past 32 MiB. In
             // the last two cases the source is about 3 MiB, allowing roughly 48 MiB; 40 copies
             // plus 3 MiB stay under it, and the 46th copy reaches 49 MiB.
             Case{"thousands of aliases of a long text", MiB, 4000, 0, 31},
             Case{"a few aliases of a long text", MiB, 20, 0, 0},
             Case{"many aliases of short texts", 100, 20000, 0, 0},
             Case{"within its share of a large source", MiB, 40, 2 * MiB, 0},
             Case{"beyond its share of a large source", MiB, 60, 2 * MiB, 46},
         }) {
        const auto doc = platform::yaml::parse(aliased_text(c.text_size, c.aliases, c.other_text));
        if (c.failing_alias == 0) {
            EXPECT_TRUE(doc) << c.name << ": " << doc.error().text();
            continue;
        }
        ASSERT_FALSE(doc) << c.name;
        // The failing alias's line is the two header lines (three with other:) plus its index, and
        // column 5 is the * after the two-space indent and "- ".
        const std::size_t lines_before_aliases = c.other_text > 0 ? 3 : 2;
        EXPECT_EQ(doc.error().text(), "alias expansion limit exceeded at line " +
                                          std::to_string(lines_before_aliases + c.failing_alias) + " column 5")
            << c.name;
    }
}

TEST(YamlParse, TheTreeOutlivesMovesOfTheDocument) {
    auto doc = platform::yaml::parse("a: [x, y]\n");
    ASSERT_TRUE(doc);
    std::vector<Document> kept;
    // Moving the Document out of the result and then growing the vector, which may reallocate and
    // move it again, must leave the tree behind root() readable.
    kept.push_back(std::move(*doc));
    kept.emplace_back(parse_ok("b: 1"));
    EXPECT_EQ(kept[0].root().find("a")->items()[1]->text(), "y");
}

}  // namespace

}  // namespace unit_platform_yaml_node_test
