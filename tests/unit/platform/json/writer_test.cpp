/*
 * Tests Writer, which builds compact JSON text through calls such as begin_object, key, string,
 * number and value, and returns it through std::move(w).str(). String escaping is checked against
 * fixed cases, every control byte, each kind of ill-formed UTF-8 and random strings compared byte
 * for byte with nlohmann's compact dump. Further tests show that the writer keeps keys in call
 * order, inserts commas on its own, embeds parsed Values unchanged, and can hand over its text in
 * pieces through pending and clear_pending.
 */
#include "platform/json/writer.hpp"

#include "platform/json/value.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace unit_platform_json_writer_test {

namespace {

using platform::json::Value;
using platform::json::Writer;

// Writes one string value on a fresh writer and returns the whole text, quotes included.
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
    // Only the quote, the backslash and control bytes are escaped; '/' and 0x7f pass through, and
    // bytes that are not UTF-8 are replaced.
    const std::vector<Case> cases = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"quote \" and \\ backslash", R"("quote \" and \\ backslash")"},
        {"a/b", R"("a/b")"},
        {"line\nfeed\r\ttab\b\f", R"("line\nfeed\r\ttab\b\f")"},
        {std::string("nul\0one\x01\x1f", 9), R"("nul\u0000one\u0001\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80",
         "\"caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80\""},
        // Bytes that are not UTF-8 cannot be JSON text.
        {"bad\xff byte", "\"bad\xEF\xBF\xBD byte\""},
    };
    for (const auto& c : cases) EXPECT_EQ(written_string(c.text), c.json);
}

TEST(JsonWriter, EscapesEveryControlCharacter) {
    const std::vector<std::string> escaped = {
        "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
        "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
        "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
        "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f",
    };
    for (size_t c = 0; c < escaped.size(); ++c) {
        EXPECT_EQ(written_string(std::string(1, static_cast<char>(c))), "\"" + escaped[c] + "\"") << c;
    }
    // C1 controls and the line separators are JSON text as they are.
    EXPECT_EQ(written_string("\u0085\u2028\u2029"), "\"\u0085\u2028\u2029\"");
}

TEST(JsonWriter, WritesEachIllFormedPartAsOneReplacementCharacter) {
    struct Case {
        const char* name;
        std::string text;
        std::string json;
    };
    const std::string r = "\xEF\xBF\xBD";
    // A truncated but otherwise valid prefix counts as one part and gives one replacement, while a
    // byte that can never begin or continue a sequence, as in the overlong and surrogate cases,
    // gives one replacement per byte.
    const std::vector<Case> cases = {
        {"lone continuation byte",
         "a\x80"
         "b",
         "\"a" + r + "b\""},
        {"two continuation bytes", "\x80\xBF", "\"" + r + r + "\""},
        {"byte that starts nothing", "\xC0\xC1\xF5\xFE\xFF", "\"" + r + r + r + r + r + "\""},
        {"overlong form", "\xC0\xAF", "\"" + r + r + "\""},
        {"overlong three bytes", "\xE0\x80\xAF", "\"" + r + r + r + "\""},
        {"surrogate", "\xED\xA0\x80", "\"" + r + r + r + "\""},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\"" + r + r + r + r + "\""},
        {"truncated in the middle", "\xE6\x97x", "\"" + r + "x\""},
        {"truncated four bytes", "\xF0\x9F\x98\"", "\"" + r + "\\\"\""},
        {"truncated at the end", "ok\xF0\x9F\x98", "\"ok" + r + "\""},
        {"truncated, then a whole one", "\xF0\x9F\xF0\x9F\x98\x80", "\"" + r + "\xF0\x9F\x98\x80\""},
        {"lead byte before a control", "\xC3\n", "\"" + r + "\\n\""},
        {"the replacement character itself", r, "\"" + r + "\""},
    };
    for (const auto& c : cases) EXPECT_EQ(written_string(c.text), c.json) << c.name;
}

// Random byte strings (fixed seed) built from the pieces that matter to
// escaping, written as nlohmann's own compact dump writes them with invalid
// UTF-8 replaced.
TEST(JsonWriter, StringsMatchNlohmannsDumpByteForByte) {
    const std::vector<std::string> pieces = {
        "a",
        "Z",
        " ",
        "\"",
        "\\",
        "/",
        "\x7f",
        "\n",
        "\t",
        std::string(1, '\0'),
        "\x01",
        "\x1f",
        "é",
        "数",
        "😀",
        "\xEF\xBF\xBD",
        "\xC3",
        "\xE6\x97",
        "\xF0\x9F\x98",
        "\x80",
        "\xBF",
        "\xC0",
        "\xED\xA0",
        "\xF4\x90",
        "\xF5",
        "\xFF",
    };
    // Fixed seed; each string joins 0 to 12 pieces, so empty strings and runs of broken prefixes
    // both occur.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n) text += pieces[pick(random)];
        // Indent -1 gives compact output, ensure_ascii false keeps UTF-8 raw, and the replace
        // handler substitutes ill-formed bytes, which is the behaviour Writer must match.
        const std::string expected =
            nlohmann::ordered_json(text).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        // ASSERT stops at the first mismatch, so one bad case does not flood the log.
        ASSERT_EQ(written_string(text), expected) << testing::PrintToString(text);
    }
}

TEST(JsonWriter, WritesNumbers) {
    const auto number = [](auto n) {
        Writer w;
        w.number(n);
        return std::move(w).str();
    };
    // Integers print in full across the whole 64-bit signed and unsigned range; a double with no
    // fraction keeps ".0" and large magnitudes use an exponent with a sign.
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

// The writer inserts commas between members and elements on its own and escapes keys like strings;
// string_or_null writes null for an empty optional.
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

// value() writes a parsed Value in its compact form with its key order kept, and a default Value
// writes as null.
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
    EXPECT_EQ(std::move(w).str(), R"({"type":"bigquery","credentials_json":{"type":"service_account",)"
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

// pending() returns text not yet taken and clear_pending() drops it; the writer still knows where
// it stands, so the object after each take still gets its leading comma.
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
    // str() returns only what remains after the last clear_pending, so it must be appended rather
    // than compared alone.
    joined += std::move(w).str();
    EXPECT_EQ(joined, R"([{"i":0,"name":"n"},{"i":1,"name":"n"},{"i":2,"name":"n"}])");
}

}  // namespace

}  // namespace unit_platform_json_writer_test
