#include "platform/yaml/top_level_keys.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace unit_platform_yaml_top_level_keys_test {

namespace {

using platform::yaml::KeyWalk;
using platform::yaml::TopLevelKeys;
using platform::yaml::walk_top_level_keys;

using Strings = std::vector<std::string>;

TEST(WalkTopLevelKeys, HandsOverEachKeyOfTheTopLevelMappingUntilStopped) {
    struct Case {
        std::string name;
        std::string text;
        Strings keys;  // as visited; the visitor stops at "stop"
        TopLevelKeys result;
    };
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
        const TopLevelKeys result = walk_top_level_keys(c.text, [&](std::string_view key) {
            keys.emplace_back(key);
            return key == "stop" ? KeyWalk::stop : KeyWalk::go_on;
        });
        EXPECT_EQ(keys, c.keys);
        EXPECT_EQ(result, c.result);
    }
}

}  // namespace

}  // namespace unit_platform_yaml_top_level_keys_test
