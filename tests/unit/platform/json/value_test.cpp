/*
 * Tests platform::json::Value, a parsed JSON value that can be written back in compact form. The
 * tests cover the default null, compact output with key order kept and duplicate keys resolved,
 * parse errors with line and column positions including the nesting limit, and string_values,
 * which gathers every string that is a value, never a key.
 */
#include "platform/json/value.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace unit_platform_json_value_test {

namespace {

using platform::json::Value;

TEST(JsonValue, DefaultIsNull) {
    EXPECT_TRUE(Value().is_null());
    // A default-constructed Value writes as the JSON literal null.
    EXPECT_EQ(Value().compact(), "null");
}

TEST(JsonValue, ParseKeepsTheValueInCompactForm) {
    struct Case {
        std::string text;
        std::string compact;
    };
    const std::vector<Case> cases = {
        {" 12 ", "12"},
        {"\"text\"", "\"text\""},
        {"[ 1 , [ ] , { } ]", "[1,[],{}]"},
        {R"({"z": 1, "a": {"y": null, "b": false}})", R"({"z":1,"a":{"y":null,"b":false}})"},
        {R"({"k": 1, "j": 2, "k": 3})", R"({"k":3,"j":2})"},
        {"\"\\u00e9\\u4e2d\"", "\"\xC3\xA9\xE4\xB8\xAD\""},
    };
    for (const auto& c : cases) {
        const auto value = Value::parse(c.text);
        ASSERT_TRUE(value) << c.text << ": " << value.error().text();
        EXPECT_EQ(value->compact(), c.compact) << c.text;
    }
}

TEST(JsonValue, ParseErrorsCarryPositions) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Columns count from 1: in "{} x" the stray x is the fourth byte, so column 4.
    const std::vector<Case> cases = {
        {"", "EOF while parsing a value at line 1 column 1"},
        {"{\n  \"a\": tru\n}", "expected ident at line 2 column 11"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"[\"\\ud800\"]", "lone leading surrogate in hex escape at line 1 column 3"},
        {"[1, 1e999]", "number out of range at line 1 column 5"},
        {std::string(127, '[') + std::string(127, ']'), ""},
        {std::string(128, '[') + std::string(128, ']'), "recursion limit exceeded at line 1 column 128"},
        {"[\"[[\", " + std::string(127, '[') + std::string(128, ']'), "recursion limit exceeded at line 1 column 134"},
    };
    for (const auto& c : cases) {
        const auto value = Value::parse(c.text);
        // An empty expected error marks a case that must parse.
        if (c.error.empty()) {
            EXPECT_TRUE(value) << c.text;
            continue;
        }
        ASSERT_FALSE(value) << c.text;
        EXPECT_EQ(value.error().text(), c.error) << c.text;
    }
}

TEST(JsonValue, StringValuesAreEveryStringButTheKeys) {
    struct Case {
        std::string text;
        std::vector<std::string> strings;
    };
    // Strings come in document order, nested ones included, and empty strings count; null, numbers
    // and booleans give nothing.
    const std::vector<Case> cases = {
        {"null", {}},
        {"12", {}},
        {R"("alone")", {"alone"}},
        {R"({"type":"service_account","key":"-----A\nB\u00e9\"-----","n":1,"ok":true,"none":null})",
         {"service_account", "-----A\nB\xC3\xA9\"-----"}},
        {R"([{"a":["x",{"b":"y"}]},"z",""])", {"x", "y", "z", ""}},
    };
    for (const auto& c : cases) {
        auto value = Value::parse(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(platform::json::string_values(*value), c.strings) << c.text;
    }
}

}  // namespace

}  // namespace unit_platform_json_value_test
