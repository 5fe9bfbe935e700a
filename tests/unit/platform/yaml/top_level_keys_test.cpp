/*
 * Tests walk_top_level_keys, which hands each key of a document's top-level mapping to a visitor
 * and stops early when the visitor returns KeyWalk::stop. Its result is stopped, mapping once
 * every key was visited, or not_a_mapping for other roots, syntax errors and extra documents. A
 * nesting-depth overflow instead yields an error equal to the one parse gives. Keys read before a
 * failure have already been handed over by then, as the keys tables show.
 */
#include "platform/yaml/top_level_keys.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/yaml/node.hpp"

namespace unit_platform_yaml_top_level_keys_test {

namespace {

using platform::yaml::KeyWalk;
using platform::yaml::TopLevelKeys;
using platform::yaml::walk_top_level_keys;

using Strings = std::vector<std::string>;

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(WalkTopLevelKeys, HandsOverEachKeyOfTheTopLevelMappingUntilStopped) {
    struct Case {
        std::string name;
        std::string text;
        Strings keys;  // as visited; the visitor stops at "stop"
        TopLevelKeys result;
    };
    // A key that is a collection, or an alias of one, is skipped, while an alias of a scalar is
    // handed over as the scalar's text. Stopping returns before a later syntax error is reached.
    // In the long case, "a: " plus 252 x puts the two bytes of é at offsets 255 and 256, and the
    // key zé must still arrive whole.
    const std::vector<Case> cases = {
        {"block mapping with nested values",
         "version: 2\nmodels:\n  - name: a\n    columns: [{name: id}]\nsources: {name: raw}\n",
         {"version", "models", "sources"},
         TopLevelKeys::mapping},
        {"flow mapping, quoted key", "{'a': 1, \"b\": [x, y], c: }", {"a", "b", "c"}, TopLevelKeys::mapping},
        {"comments and explicit document", "# head\n---\na: 1\n...\n", {"a"}, TopLevelKeys::mapping},
        {"empty mapping", "{}", {}, TopLevelKeys::mapping},
        {"long text, a character across a piece boundary",
         "a: " + std::string(252, 'x') + "\u00e9\nz\u00e9: 1\n",
         {"a", "z\u00e9"},
         TopLevelKeys::mapping},
        {"collection keys passed over", "? [x]\n: 1\n? {y: 2}\n: 3\nz: 4\n", {"z"}, TopLevelKeys::mapping},
        {"alias key of a scalar", "a: &k stop\n*k : 1\n", {"a", "stop"}, TopLevelKeys::stopped},
        {"alias key of a collection passed over", "a: &l [1]\n*l : 1\nb: 2\n", {"a", "b"}, TopLevelKeys::mapping},
        {"stopped before a later syntax error", "a: 1\nstop: 2\nb: [\n", {"a", "stop"}, TopLevelKeys::stopped},
        {"syntax error", "a: 1\nb: [\n", {"a", "b"}, TopLevelKeys::not_a_mapping},
        {"second document", "a: 1\n---\nb: 2\n", {"a"}, TopLevelKeys::not_a_mapping},
        {"sequence", "- a: 1\n", {}, TopLevelKeys::not_a_mapping},
        {"scalar", "just text\n", {}, TopLevelKeys::not_a_mapping},
        {"empty text", "", {}, TopLevelKeys::not_a_mapping},
        {"only a comment", "# nothing\n", {}, TopLevelKeys::not_a_mapping},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strings keys;
        const auto result = walk_top_level_keys(c.text, [&](std::string_view key) {
            keys.emplace_back(key);
            return key == "stop" ? KeyWalk::stop : KeyWalk::go_on;
        });
        EXPECT_EQ(keys, c.keys);
        ASSERT_TRUE(result) << result.error().text();
        EXPECT_EQ(*result, c.result);
    }
}

// `levels` flow mappings, one inside the other, around a scalar: {a: {a: 1}}.
std::string nested_flow(std::size_t levels) { return repeated("{a: ", levels) + "1" + std::string(levels, '}'); }

// `levels` block mappings, each indented below its key.
std::string nested_block(std::size_t levels) {
    std::string text;
    // Line i is indented by i spaces, so two levels give "a:\n a:\n  1\n".
    for (std::size_t i = 0; i < levels; ++i) text += std::string(i, ' ') + "a:\n";
    return text + std::string(levels, ' ') + "1\n";
}

TEST(WalkTopLevelKeys, NestingBeyondTheReadersLimitFailsWithItsError) {
    const std::size_t limit = platform::yaml::max_depth;
    struct Case {
        std::string name;
        std::string text;
        Strings keys;
    };
    // The top-level mapping counts as one level, so limit brackets or dashes inside one of its
    // values are one too many, even left unclosed. The last case shows the depth error is reported
    // instead of the syntax error that follows it.
    const std::vector<Case> cases = {
        {"flow mappings", nested_flow(limit + 1), {"a"}},
        {"block mappings", nested_block(limit + 1), {"a"}},
        {"flow sequences in a value", "version: 2\nmodels: " + std::string(limit, '[') + "\n", {"version", "models"}},
        {"block sequences on one line", "a: 1\nb:\n" + repeated("- ", limit) + "x\n", {"a", "b"}},
        {"broken text after the limit", nested_flow(limit + 1) + "]]]: [\n", {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Strings keys;
        const auto result = walk_top_level_keys(c.text, [&](std::string_view key) {
            keys.emplace_back(key);
            return KeyWalk::go_on;
        });
        EXPECT_EQ(keys, c.keys);
        ASSERT_FALSE(result);
        // The error must match parse's error text exactly, position included.
        const auto reader = platform::yaml::parse(c.text);
        ASSERT_FALSE(reader);
        EXPECT_EQ(result.error().text(), reader.error().text());
        EXPECT_EQ(result.error().message, "recursion limit exceeded");
    }
}

TEST(WalkTopLevelKeys, NestingUpToTheLimitIsRead) {
    const std::size_t limit = platform::yaml::max_depth;
    // Exactly max_depth nested mappings read in full, and only the outermost key is reported.
    for (const std::string& text : {nested_flow(limit), nested_block(limit)}) {
        Strings keys;
        const auto result = walk_top_level_keys(text, [&](std::string_view key) {
            keys.emplace_back(key);
            return KeyWalk::go_on;
        });
        ASSERT_TRUE(result) << result.error().text();
        EXPECT_EQ(*result, TopLevelKeys::mapping);
        EXPECT_EQ(keys, Strings{"a"});
    }
}

TEST(WalkTopLevelKeys, ReadsNoFurtherThanTheKeyThatStopsIt) {
    // The value of b nests one level too deep, so success shows that nothing after the first key
    // was read.
    const std::string text = "stop: 1\nb: " + nested_flow(platform::yaml::max_depth + 1) + "\n";
    const auto result = walk_top_level_keys(text, [](std::string_view) { return KeyWalk::stop; });
    ASSERT_TRUE(result) << result.error().text();
    EXPECT_EQ(*result, TopLevelKeys::stopped);
}

}  // namespace

}  // namespace unit_platform_yaml_top_level_keys_test
