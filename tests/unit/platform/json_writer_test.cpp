/*
 * Tests Writer, which builds compact JSON through calls such as begin_object, key, string and
 * number, and returns the text through std::move(w).str(). The tests check string escaping, number
 * formatting, key order and comma placement, embedding of parsed Values, byte-for-byte agreement
 * with nlohmann's compact dump on random strings, and handing the text over in pieces through
 * pending and clear_pending.
 */
#include "platform/json_writer.hpp"

#include "platform/json_value.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::json::Value;
using platform::json::Writer;

// Writes a single string on a fresh writer, so the result is just the quoted, escaped form of
// text.
std::string written_string(std::string_view text) {
    Writer w;
    w.string(text);
    return std::move(w).str();
}

TEST(JsonWriter, EscapesStringsLikeACompactDump) {
    struct Case {
        std::string text;
        std::string json;
    };
    // Escaping is limited to the quote, the backslash and control bytes; '/' and 0x7f stay as they
    // are, and invalid UTF-8 is replaced.
    const std::vector<Case> cases = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"quote \" and \\ backslash", R"("quote \" and \\ backslash")"},
        {"a/b", R"("a/b")"},
        {"line\nfeed\r\ttab\b\f", R"("line\nfeed\r\ttab\b\f")"},
        {std::string("nul\0one\x01\x1f", 9), R"("nul\u0000one\u0001\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80\""},
        // Bytes that are not UTF-8 cannot be JSON text.
        {"bad\xff byte", "\"bad\xEF\xBF\xBD byte\""},
    };
    for (const auto& c : cases) EXPECT_EQ(written_string(c.text), c.json);
}

TEST(JsonWriter, WritesNumbers) {
    const auto number = [](auto n) {
        Writer w;
        w.number(n);
        return std::move(w).str();
    };
    // Integers come out in full even at the 64-bit limits; doubles keep ".0" when integral and
    // switch to exponent form for 1e300.
    EXPECT_EQ(number(0), "0");
    EXPECT_EQ(number(std::uint16_t{5432}), "5432");
    EXPECT_EQ(number(std::uint16_t{65535}), "65535");
    EXPECT_EQ(number(-12), "-12");
    EXPECT_EQ(number(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(number(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(number(1.5), "1.5");
    EXPECT_EQ(number(2.0), "2.0");
    EXPECT_EQ(number(0.1), "0.1");
    EXPECT_EQ(number(1e300), "1e+300");
}

// Keys come out in the order they are written, never sorted, and a quote inside a key is escaped.
TEST(JsonWriter, WritesKeysInCallOrderWithoutSpaces) {
    Writer w;
    w.begin_object();
    w.key("zeta");
    w.string("z");
    w.key("alpha");
    w.null();
    w.key("list");
    w.begin_array();
    w.boolean(true);
    w.boolean(false);
    w.begin_object();
    w.end_object();
    w.begin_array();
    w.end_array();
    w.number(1);
    w.end_array();
    w.key("maybe");
    w.string_or_null(std::nullopt);
    w.key("some");
    w.string_or_null(std::string("x"));
    w.key("k\"ey");
    w.begin_object();
    w.key("inner");
    w.number(2);
    w.end_object();
    w.end_object();
    EXPECT_EQ(std::move(w).str(),
              R"({"zeta":"z","alpha":null,"list":[true,false,{},[],1],"maybe":null,"some":"x","k\"ey":{"inner":2}})");
}

// The parsed Value is written compactly inside the outer object with its own key order, and
// Value() writes null.
TEST(JsonWriter, WritesAnyValuesUnchanged) {
    const auto key_file = Value::parse(R"({
        "type": "service_account",
        "private_key": "-----BEGIN KEY-----\nabc\n-----END KEY-----\n",
        "nested": {"b": [1, 2.5, null, true], "a": {}}
    })");
    ASSERT_TRUE(key_file);
    Writer w;
    w.begin_object();
    w.key("type");
    w.string("bigquery");
    w.key("credentials_json");
    w.value(*key_file);
    w.key("empty");
    w.value(Value());
    w.end_object();
    EXPECT_EQ(std::move(w).str(),
              R"({"type":"bigquery","credentials_json":{"type":"service_account",)"
              R"("private_key":"-----BEGIN KEY-----\nabc\n-----END KEY-----\n",)"
              R"("nested":{"b":[1,2.5,null,true],"a":{}}},"empty":null})");
}

TEST(JsonWriter, TopLevelArrayOfObjects) {
    Writer w;
    w.begin_array();
    for (int i = 0; i < 3; ++i) {
        w.begin_object();
        w.key("i");
        w.number(i);
        w.end_object();
    }
    w.end_array();
    EXPECT_EQ(std::move(w).str(), R"([{"i":0},{"i":1},{"i":2}])");
}

TEST(JsonWriter, StringsComeOutAsTheLibrarysDumpWritesThem) {
    // Random text from every ASCII byte, multibyte characters and, now and
    // then, bytes that are not UTF-8; fixed seed.
    const std::vector<std::string> pieces = {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD",
                                             "\xFF", "\xC3", "\xE4\xB8", "\xED\xA0\x80"};
    // Fixed seed, 2000 strings of 0 to 39 parts.
    std::mt19937 rng(13);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const int length = static_cast<int>(rng() % 40);
        // Every tenth round may draw all eight pieces, the later ones being ill-formed; other
        // rounds draw only from the first four, which are well formed.
        const bool ill_formed = round % 10 == 0;
        for (int i = 0; i < length; ++i) {
            // Roughly one part in four is a piece; the rest are single ASCII bytes 0 to 127, so
            // control bytes, quotes and backslashes all appear.
            if (rng() % 4 == 0) {
                text += pieces[rng() % (ill_formed ? pieces.size() : 4)];
            } else {
                text += static_cast<char>(rng() % 128);
            }
        }
        // Compact dump with ensure_ascii off and invalid bytes replaced is the reference output.
        const std::string expected =
            nlohmann::ordered_json(text).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        ASSERT_EQ(written_string(text), expected) << testing::PrintToString(text);
    }
}

// Text read through pending() and cleared still joins with the final str() into exactly the text
// of one uninterrupted write, commas included.
TEST(JsonWriter, TextTakenInPiecesJoinsToTheWholeText) {
    Writer w;
    std::string joined;
    const auto take = [&] {
        joined += w.pending();
        w.clear_pending();
    };
    w.begin_array();
    take();
    for (int i = 0; i < 3; ++i) {
        w.begin_object();
        w.field("i", i);
        take();
        w.field("name", std::string("n"));
        w.end_object();
        take();
    }
    w.end_array();
    joined += std::move(w).str();
    EXPECT_EQ(joined, R"([{"i":0,"name":"n"},{"i":1,"name":"n"},{"i":2,"name":"n"}])");
}

}  // namespace
