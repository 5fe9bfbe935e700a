/*
 * Tests Writer, which builds YAML text from a stream of calls: begin_ and end_ pairs for mappings
 * and sequences, key() before each mapping value, scalar calls such as string(), null() and
 * boolean(), and node() for a whole OwnedNode tree. finish() returns the text or an error. The
 * tests check block layout in call order and that strings are quoted only when a reader would take
 * them otherwise. They also check that written text parses back to the same strings and meaning,
 * and that misuse or invalid UTF-8 is reported by finish().
 */
#include "platform/yaml/writer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/yaml/decode.hpp"
#include "platform/yaml/scalar.hpp"

namespace unit_platform_yaml_writer_test {

namespace {

using platform::yaml::NodeKind;
using platform::yaml::OwnedNode;
using platform::yaml::ScalarStyle;
using platform::yaml::Writer;

// Runs the calls on a fresh Writer and returns the finished text; on failure the error is recorded
// through EXPECT_TRUE and an empty string is returned, so the caller's comparison fails too.
std::string written(const std::function<void(Writer&)>& write) {
    Writer w;
    write(w);
    auto text = w.finish();
    EXPECT_TRUE(text) << text.error().outermost();
    return text ? *text : "";
}

TEST(YamlWriter, WritesBlockStyleInTheGivenKeyOrder) {
    const std::string text = written([](Writer& w) {
        w.begin_mapping();
        w.key("name");
        w.string("orders");
        w.key("description");
        w.null();
        w.key("dimensions");
        w.begin_sequence();
        w.begin_mapping();
        w.key("name");
        w.string("id");
        w.key("searchable");
        w.boolean(true);
        w.key("options");
        w.begin_sequence();
        w.end_sequence();
        w.end_mapping();
        w.begin_mapping();
        w.key("name");
        w.string("status");
        w.key("searchable");
        w.boolean(false);
        w.key("options");
        w.begin_sequence();
        w.string("open");
        w.string("yes");
        w.end_sequence();
        w.key("meta");
        w.begin_mapping();
        w.key("owner");
        w.string("bi team");
        w.end_mapping();
        w.end_mapping();
        w.end_sequence();
        w.key("measures");
        w.begin_sequence();
        w.end_sequence();
        w.key("nested");
        w.begin_sequence();
        w.begin_sequence();
        w.string("a");
        w.string("b");
        w.end_sequence();
        w.end_sequence();
        w.key("empty");
        w.begin_mapping();
        w.end_mapping();
        w.end_mapping();
    });
    // Empty collections are written in flow form as [] and {}, and a mapping item starts on its
    // dash line. A nested sequence gives "- - a", and only yes is quoted, because plain it would
    // read as a boolean.
    EXPECT_EQ(text,
              "name: orders\n"
              "description: null\n"
              "dimensions:\n"
              "  - name: id\n"
              "    searchable: true\n"
              "    options: []\n"
              "  - name: status\n"
              "    searchable: false\n"
              "    options:\n"
              "      - open\n"
              "      - \"yes\"\n"
              "    meta:\n"
              "      owner: bi team\n"
              "measures: []\n"
              "nested:\n"
              "  - - a\n"
              "    - b\n"
              "empty: {}\n");
}

TEST(YamlWriter, TopLevelValues) {
    EXPECT_EQ(written([](Writer& w) {
                  w.begin_mapping();
                  w.end_mapping();
              }),
              "{}\n");
    EXPECT_EQ(written([](Writer& w) {
                  w.begin_sequence();
                  w.end_sequence();
              }),
              "[]\n");
    // A lone scalar becomes the whole document; 017 is quoted because plain it could read as a
    // number.
    EXPECT_EQ(written([](Writer& w) { w.string("017"); }), "\"017\"\n");
    EXPECT_EQ(written([](Writer& w) {
                  w.begin_sequence();
                  w.string("a");
                  w.end_sequence();
              }),
              "- a\n");
}

TEST(YamlWriter, QuotesOnlyWhatWouldReadDifferently) {
    struct Case {
        std::string value;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"orders", "k: orders\n"},
        {"中文 😀 é", "k: 中文 😀 é\n"},
        {"12345", "k: \"12345\"\n"},
        {"yes", "k: \"yes\"\n"},
        {"", "k: \"\"\n"},
        {"2024-01-01", "k: \"2024-01-01\"\n"},
        {"say \"hi\"", "k: say \"hi\"\n"},
        {"a: b", "k: \"a: b\"\n"},
        {" lead", "k: \" lead\"\n"},
        {"two\nlines 😀", "k: \"two\\nlines 😀\"\n"},
        {"q\"b\\", "k: q\"b\\\n"},
        {"\"q\"b\\", "k: \"\\\"q\\\"b\\\\\"\n"},
        {std::string("nul\0x\x1f\x7f", 7), "k: \"nul\\0x\\x1F\\x7F\"\n"},
        {"\u0085\u2028\u2029\ufeff", "k: \"\\N\\L\\P\\uFEFF\"\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(written([&](Writer& w) {
                      w.begin_mapping();
                      w.key("k");
                      w.string(c.value);
                      w.end_mapping();
                  }),
                  c.line);
    }
}

const std::vector<std::string>& round_trip_strings() {
    // Each string is written both as a sequence item and as a mapping key, so the list covers the
    // quoting rules plus line breaks, control bytes, a NUL inside the text and a 2000-character
    // key.
    static const std::vector<std::string> strings = {
        "",
        " ",
        "a",
        "yes",
        "no",
        "y",
        "n",
        "on",
        "Off",
        "~",
        "null",
        "NULL",
        "true",
        "False",
        "0",
        "-0",
        "123",
        "0x1F",
        "0o17",
        "017",
        "1_000",
        "1:20",
        "190:20:30.15",
        ".inf",
        "-.Inf",
        ".NaN",
        "1.5",
        "1e5",
        ".5",
        "1.2.3",
        ".",
        "2024-01-01",
        "2001-12-14 21:59:43.10 -5",
        " lead",
        "trail ",
        "  both  ",
        "a: b",
        "a #b",
        "a#b",
        "#x",
        "-",
        "- a",
        "-a",
        "---",
        "...",
        "?",
        "? a",
        ":",
        "a:",
        "a:b",
        "http://x/y?q=1#f",
        "[a]",
        "{a: 1}",
        "a,b",
        "&a",
        "*a",
        "!a",
        "!!str",
        "|",
        ">",
        "'q'",
        "\"q\"",
        "it's",
        "say \"hi\"",
        "back\\slash",
        "%x",
        "@x",
        "`x",
        "<<",
        "=",
        "line1\nline2",
        "trailing\n",
        "\n",
        "\r\n",
        "tab\there",
        "\t",
        std::string("nul\0byte", 8),
        "\x01\x1b\x7f",
        "nel\u0085",
        "ls\u2028ps\u2029",
        "\ufeffbom",
        "\u00a0",
        "中文",
        "😀 emoji",
        "ünïcödé",
        "SELECT * FROM t WHERE a = 'x' -- note",
        "{{ ref('x') }}",
        std::string(2000, 'x'),
    };
    return strings;
}

TEST(YamlWriter, StringsReadBackAsTheSameString) {
    const auto& strings = round_trip_strings();
    Writer w;
    w.begin_mapping();
    w.key("values");
    w.begin_sequence();
    for (const auto& s : strings) w.string(s);
    w.end_sequence();
    w.key("as keys");
    w.begin_mapping();
    // Key i maps to the text of i, which lets each parsed entry be matched to its source string.
    for (std::size_t i = 0; i < strings.size(); ++i) {
        w.key(strings[i]);
        w.string(std::to_string(i));
    }
    w.end_mapping();
    w.end_mapping();
    const auto text = w.finish();
    ASSERT_TRUE(text) << text.error().outermost();

    const auto doc = platform::yaml::parse(*text);
    ASSERT_TRUE(doc) << doc.error().text() << "\n" << *text;
    const auto* values = doc->root().find("values");
    ASSERT_TRUE(values && values->size() == strings.size()) << *text;
    const auto* keys = doc->root().find("as keys");
    ASSERT_TRUE(keys && keys->size() == strings.size()) << *text;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        const auto* value = values->items()[i];
        EXPECT_EQ(value->text(), strings[i]) << i;
        // What is plain must not resolve to anything but a string.
        EXPECT_TRUE(!value->is_plain() ||
                    platform::yaml::resolve_plain(value->text()) == platform::yaml::PlainKind::string)
            << strings[i];
        // Mapping keys keep their written order, so entry i is checked against string i.
        EXPECT_EQ(keys->entries()[i].key->text(), strings[i]) << i;
        EXPECT_EQ(keys->entries()[i].value->text(), std::to_string(i));
    }
}

TEST(YamlWriter, LongKeysUseTheExplicitForm) {
    // A 1500-character key is written as a "? " line followed by a ": " line instead of key:
    // value.
    const std::string key(1500, 'k');
    const std::string text = written([&](Writer& w) {
        w.begin_mapping();
        w.key(key);
        w.string("v");
        w.end_mapping();
    });
    EXPECT_EQ(text, "? " + key + "\n: v\n");
}

// A scalar is a string when quoted or when its plain text reads as one.
bool is_string(const OwnedNode& n) {
    // Style matters only for plain scalars, whose type depends on their text; any other style
    // counts as a string.
    return n.style != ScalarStyle::plain || platform::yaml::plain_reads_as_string(n.text);
}

// The same data, styles aside, with every scalar of the same type.
bool same_meaning(const OwnedNode& a, const OwnedNode& b) {
    // Kinds and tags must match; scalars compare text and string-ness, and collections compare
    // item by item and entry by entry in order. A writer that re-quotes scalars or changes block
    // to flow style still passes.
    if (a.kind != b.kind || a.tag != b.tag) return false;
    switch (a.kind) {
        case NodeKind::scalar: return a.text == b.text && is_string(a) == is_string(b);
        case NodeKind::sequence:
            if (a.items.size() != b.items.size()) return false;
            for (std::size_t i = 0; i < a.items.size(); ++i) {
                if (!same_meaning(a.items[i], b.items[i])) return false;
            }
            return true;
        case NodeKind::mapping:
            if (a.entries.size() != b.entries.size()) return false;
            for (std::size_t i = 0; i < a.entries.size(); ++i) {
                if (!same_meaning(a.entries[i].key, b.entries[i].key) ||
                    !same_meaning(a.entries[i].value, b.entries[i].value)) {
                    return false;
                }
            }
            return true;
    }
    // Reached only for a kind the switch does not list.
    return false;
}

TEST(YamlWriter, OwnedTreesReadBackWithTheSameMeaning) {
    // Inputs cover plain values that resolve to numbers, booleans and nulls next to a quoted '12',
    // block scalars, standard, local, verbatim and non-specific tags, collection and empty keys,
    // an anchored mapping, a top-level scalar, an empty document and a tagged root.
    const std::vector<std::string> documents = {
        "name: orders\ncount: 12\nratio: 1.5\nflag: yes\nnothing: ~\nempty:\nquoted: '12'\n",
        "meta:\n  owner: {team: bi, since: 2024-01-01}\n  tags: [a, 'b', \"c d\"]\n  deep: [[1, [2]], {}]\n",
        "text: |\n  line one\n  line two\nfolded: >-\n  a\n  b\n",
        "tagged: !!str 123\nlocal: !thing {a: 1}\nseq: !!seq [x]\nodd: !foo%21bar 1\nverbatim: !<urn:x> v\n"
        "nonspecific: ! 5\n",
        "? [complex, key]\n: value\n? {k: v}\n: [1, 2]\n? \n: empty key\n",
        "base: &b {x: 1}\ncopy: *b\n",
        "- a\n- - b\n  - c\n- {d: e}\n-\n- []\n",
        "plain scalar at the top",
        "",
        "!!map {a: 1}",
        "emoji: 😀\nmulti: \"a\\nb\"\nspace: ' lead'\n",
    };
    for (const std::string& text : documents) {
        const auto doc = platform::yaml::parse(text);
        ASSERT_TRUE(doc) << text;
        // copy_of turns the parsed tree into an OwnedNode the Writer takes through node(); the
        // re-parsed root is copied the same way so the two trees compare field by field.
        const OwnedNode original = OwnedNode::copy_of(doc->root());
        Writer w;
        w.node(original);
        const auto out = w.finish();
        ASSERT_TRUE(out) << out.error().outermost();
        const auto again = platform::yaml::parse(*out);
        ASSERT_TRUE(again) << again.error().text() << "\n" << *out;
        EXPECT_TRUE(same_meaning(original, OwnedNode::copy_of(again->root()))) << text << "\n--- written:\n" << *out;
    }
}

TEST(YamlWriter, OwnedValuesMixWithRecordKeys) {
    const auto doc = platform::yaml::parse("tags: [a, 1]\nmeta: {owner: x}\n");
    ASSERT_TRUE(doc);
    // node() fills a key position as well as a value position, so copied entries follow the entry
    // written with key(). The plain 1 from the source is written unquoted, whereas string() quotes
    // texts such as 017 that read as numbers.
    const std::string text = written([&](Writer& w) {
        w.begin_mapping();
        w.key("name");
        w.string("orders");
        for (const auto& e : doc->root().entries()) {
            w.node(OwnedNode::copy_of(*e.key));
            w.node(OwnedNode::copy_of(*e.value));
        }
        w.end_mapping();
    });
    EXPECT_EQ(text, "name: orders\ntags:\n  - a\n  - 1\nmeta:\n  owner: x\n");
}

TEST(YamlWriter, MisuseAndBadTextAreErrors) {
    struct Case {
        std::string what;
        std::function<void(Writer&)> write;
        std::string error;
    };
    // The text returned by outermost() names each misuse: writing nothing or leaving a collection
    // open is incomplete, while a second top-level value, a key in a sequence, a key without a
    // value, a mismatched end and invalid UTF-8 in a string each have their own message.
    const std::vector<Case> cases = {
        {"nothing", [](Writer&) {}, "YAML writer: the document is incomplete"},
        {"unclosed", [](Writer& w) { w.begin_mapping(); }, "YAML writer: the document is incomplete"},
        {"two values",
         [](Writer& w) {
             w.string("a");
             w.string("b");
         },
         "YAML writer: more than one top-level value"},
        {"key in a sequence",
         [](Writer& w) {
             w.begin_sequence();
             w.key("k");
             w.end_sequence();
         },
         "YAML writer: a key where no key is due"},
        {"key without value",
         [](Writer& w) {
             w.begin_mapping();
             w.key("k");
             w.end_mapping();
         },
         "YAML writer: a mapping key without a value"},
        {"wrong end",
         [](Writer& w) {
             w.begin_mapping();
             w.end_sequence();
         },
         "YAML writer: end of a sequence that is not open"},
        {"invalid UTF-8",
         [](Writer& w) {
             w.begin_mapping();
             w.key("k");
             w.string("bad \xff");
             w.end_mapping();
         },
         "YAML writer: text is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        Writer w;
        c.write(w);
        const auto text = w.finish();
        ASSERT_FALSE(text) << c.what;
        EXPECT_EQ(text.error().outermost(), c.error) << c.what;
    }
}

}  // namespace

}  // namespace unit_platform_yaml_writer_test
