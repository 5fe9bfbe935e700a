/*
 * Tests three scalar classifiers: resolve_plain names what a plain text resolves to under the YAML
 * 1.2 core schema, plain_reads_as_string decides whether a string may be written without quotes,
 * and plain_syntax_allows checks only whether the text can form a plain scalar at all. Each test
 * is a table of inputs with the answer expected for each.
 */
#include "platform/yaml/scalar.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace unit_platform_yaml_scalar_test {

namespace {

using platform::yaml::PlainKind;

TEST(YamlScalar, ResolvesPlainScalarsByTheCoreSchema) {
    struct Case {
        std::string text;
        PlainKind kind;
    };
    // Under the core schema yes is a string, digit separators make 1_000 a string, a bare 0x or .
    // is a string, -.5 and 5. count as floats while e5 does not, and only the lower, capitalized
    // and all-upper spellings of null are null.
    const std::vector<Case> cases = {
        {"", PlainKind::null},         {"~", PlainKind::null},         {"null", PlainKind::null},
        {"Null", PlainKind::null},     {"NULL", PlainKind::null},      {"nULL", PlainKind::string},
        {"true", PlainKind::boolean},  {"FALSE", PlainKind::boolean},  {"yes", PlainKind::string},
        {"0", PlainKind::integer},     {"-12", PlainKind::integer},    {"+7", PlainKind::integer},
        {"0x1F", PlainKind::integer},  {"0o17", PlainKind::integer},   {"0x", PlainKind::string},
        {"1_000", PlainKind::string},  {"1.5", PlainKind::floating},   {"-.5", PlainKind::floating},
        {"5.", PlainKind::floating},   {"1e5", PlainKind::floating},   {"1.2e-3", PlainKind::floating},
        {".inf", PlainKind::floating}, {"-.Inf", PlainKind::floating}, {".NaN", PlainKind::floating},
        {".", PlainKind::string},      {"1.2.3", PlainKind::string},   {"e5", PlainKind::string},
        {"orders", PlainKind::string},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::yaml::resolve_plain(c.text), c.kind) << c.text;
}

TEST(YamlScalar, PlainOnlyWhereEveryReaderReadsTheSameString) {
    // Texts every reader takes as the same string may stay plain, including # and : with no space
    // beside them, inner quotes and backslashes, and non-ASCII letters.
    const std::vector<std::string> plain = {
        "a",
        "orders",
        "order_id",
        "3rd",
        "1a",
        "deadbeef",
        "a#b",
        "C#",
        "-a",
        "--x",
        "?a",
        ":a",
        "a:b",
        "http://x.y/z?q=1#f",
        "a,b",
        "a - b",
        "SELECT * FROM t WHERE a = 'x'",
        "${VAR}",
        "quote\"in",
        "it's",
        "a\\b",
        "中文",
        "😀 emoji",
        "é",
        "\u00a0nbsp",
        "_1",
        "00:30",
        "inf",
        "nan",
        "E5",
        "Yes please",
        "nil",
        "O",
        "x]",
        "a {b}",
    };
    // This list is stricter than resolve_plain: it also rejects YAML 1.1 booleans such as yes and
    // on, 1.1 numbers such as 017, 1_000 and 1:20, timestamps, and any text that begins with an
    // indicator or holds ": " or " #".
    const std::vector<std::string> quoted = {
        // Empty, blanks, line breaks and non-printable characters.
        "",
        " ",
        " lead",
        "trail ",
        "line1\nline2",
        "tab\there",
        "\r",
        "ctrl\x01",
        "del\x7f",
        "nel\u0085x",
        "ls\u2028",
        "bom\ufeff",
        // Nulls and booleans of YAML 1.1 and 1.2.
        "~",
        "null",
        "Null",
        "NULL",
        "true",
        "False",
        "TRUE",
        "yes",
        "No",
        "y",
        "Y",
        "n",
        "N",
        "on",
        "Off",
        "OFF",
        // Numbers of YAML 1.1 and 1.2.
        "0",
        "-1",
        "+1",
        "-0",
        "017",
        "0o17",
        "0x1F",
        "0b101",
        "1_000",
        "1:20",
        "190:20:30.15",
        "1.0",
        ".5",
        "5.",
        "-.5",
        "+.5e-3",
        "1e5",
        "1E+5",
        "1.e5",
        "1.2.3",
        ".",
        "..",
        "1_2.3",
        "0:30.5",
        ".inf",
        "-.Inf",
        ".NaN",
        ".nan",
        // Timestamps, merge and value keys.
        "2024-01-01",
        "2001-12-14t21:59:43.10-05:00",
        "2024-1-1",
        "<<",
        "=",
        // Indicators.
        "a: b",
        "a:",
        "a #b",
        "#x",
        "-",
        "- a",
        "---",
        "...",
        "--- a",
        "?",
        "? a",
        ":",
        "[a]",
        "{a}",
        "&a",
        "*a",
        "!a",
        "|",
        ">",
        "'q'",
        "\"q\"",
        "%x",
        "@x",
        "`x",
        ",a",
        "{{",
    };
    for (const std::string& s : plain) EXPECT_TRUE(platform::yaml::plain_reads_as_string(s)) << s;
    for (const std::string& s : quoted) EXPECT_FALSE(platform::yaml::plain_reads_as_string(s)) << s;
}

TEST(YamlScalar, PlainSyntaxIgnoresWhatTheTextMeans) {
    // Syntax alone accepts texts that would read as numbers, booleans or nulls; it rejects empty
    // text, leading blanks, line breaks, tabs, ": ", a leading "- " and a leading #.
    for (const std::string s : {"123", "true", "null", "~", "2024-01-01", "a b"}) {
        EXPECT_TRUE(platform::yaml::plain_syntax_allows(s)) << s;
    }
    for (const std::string s : {"", " a", "a\nb", "a: b", "- a", "#a", "a\tb"}) {
        EXPECT_FALSE(platform::yaml::plain_syntax_allows(s)) << s;
    }
}

}  // namespace

}  // namespace unit_platform_yaml_scalar_test
