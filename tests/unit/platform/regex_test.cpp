/*
 * Tests Regex, compiled once from a pattern and CompileOptions and then used through find and
 * is_match. find returns the leftmost match, with groups given as byte offsets and text. Both
 * calls return a result that can fail while matching, such as at the match limit, and that wraps
 * an optional match; hence the double dereferencing. The cases cover Unicode case folding and \s,
 * ill-formed UTF-8 subjects, compile errors, and one compiled Regex shared by threads.
 */
#include "platform/regex.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace unit_platform_regex_test {

namespace {

using platform::regex::CompileOptions;
using platform::regex::Regex;

Regex compiled(std::string_view pattern, const CompileOptions& options = {}) {
    auto re = Regex::compile(pattern, options);
    // A compile failure is recorded as a test failure carrying its message.
    EXPECT_TRUE(re) << (re ? "" : re.error().outermost());
    return std::move(*re);
}

// The first capture group of the leftmost match, or none.
std::optional<std::string> group1(const Regex& re, std::string_view subject) {
    const auto found = re.find(subject);
    EXPECT_TRUE(found);
    // Three outcomes collapse to nullopt: an error while matching, no match, or a group 1 that
    // took no part in the match.
    if (!found || !*found || !(*found)->group(1)) return std::nullopt;
    return std::string((*found)->group(1)->text);
}

TEST(Regex, TagListPattern) {
    // Group 1 takes one or more characters that are neither a backslash nor "]", so a backslash
    // inside the brackets sinks the match. The greedy group also swallows trailing blanks, which
    // is why "a,\n b\n" keeps its newline.
    const Regex re = compiled(R"((?i)tags\s*=\s*\[\s*([^\\\]]+)\s*\])");
    struct Case {
        std::string subject;
        std::optional<std::string> group;
    };
    const std::vector<Case> cases = {
        {"{{ config(tags=['nightly', 'hourly']) }}", "'nightly', 'hourly'"},
        {"TAGS = [a]", "a"},
        {"pretags = [a]", "a"},
        {"tags: [nightly]", std::nullopt},
        {"tags = [] and later tags = [nightly]", "nightly"},
        {"tags =\n[\n a,\n b\n]", "a,\n b\n"},
        {"tags\u3000=\u3000[\u3000x]", "x"},
        {"tags = [a\\b]", std::nullopt},
        {"first tags=[one] then tags=[two]", "one"},
    };
    for (const auto& c : cases) EXPECT_EQ(group1(re, c.subject), c.group) << c.subject;
}

TEST(Regex, NamePatternMatchesTheWholeText) {
    // "abc\n" fails, so $ does not match before a final newline here; non-ASCII letters fall
    // outside the ASCII class.
    const Regex re = compiled("^[a-zA-Z0-9_-]+$");
    struct Case {
        std::string subject;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"my_source-01", true}, {"A", true},      {"", false},      {"two words", false}, {"名字", false},
        {"café", false},        {"abc\n", false}, {"\nabc", false}, {" abc", false},      {"a.b", false},
    };
    for (const auto& c : cases) {
        const auto result = re.is_match(c.subject);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.expected) << c.subject;
    }
}

TEST(Regex, CaseInsensitivityFollowsUnicode) {
    // The caseless option and inline (?i) both fold case across Unicode; without either, "é" does
    // not match "É".
    EXPECT_TRUE(*compiled("é", {.caseless = true}).is_match("CAFÉ"));
    EXPECT_TRUE(*compiled("(?i)straße").is_match("STRAßE"));
    EXPECT_TRUE(*compiled("(?i)δ").is_match("Δ"));
    EXPECT_FALSE(*compiled("é").is_match("É"));
}

TEST(Regex, WhiteSpaceFollowsUnicode) {
    const Regex re = compiled(R"(^\s+$)");
    for (const std::string space : {" ", "\t", "\n", "\u3000", "\u00a0", "\u2003"}) {
        EXPECT_TRUE(*re.is_match(space)) << space;
    }
    EXPECT_FALSE(*re.is_match("x"));
}

TEST(Regex, FindGivesTheLeftmostMatchWithGroupOffsets) {
    // In "zzaab caaab" the leftmost match is "aab" from byte 2 to the exclusive end 5. Group 1 is
    // "aa", optional group 2 takes no part, and group 3 "b" starts at 4. groups holds four entries
    // because the whole match is entry 0.
    const Regex re = compiled("(a+)(x)?(b)");
    const auto found = re.find("zzaab caaab");
    ASSERT_TRUE(found);
    ASSERT_TRUE(*found);
    const auto& match = **found;
    ASSERT_EQ(match.groups.size(), 4u);
    EXPECT_EQ(match.whole().start, 2u);
    EXPECT_EQ(match.whole().end, 5u);
    EXPECT_EQ(match.whole().text, "aab");
    EXPECT_EQ(match.group(1)->text, "aa");
    EXPECT_FALSE(match.group(2));
    EXPECT_EQ(match.group(3)->start, 4u);
    EXPECT_EQ(match.group(3)->text, "b");

    const auto none = re.find("nothing here");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    // An empty subject, a default string_view and an empty pattern are all accepted; the empty
    // pattern matches anywhere.
    EXPECT_TRUE(*compiled("^$").is_match(""));
    EXPECT_TRUE(*compiled("^$").is_match(std::string_view()));
    EXPECT_TRUE(*compiled(std::string_view()).is_match("x"));
}

TEST(Regex, OffsetsCountBytesOfUtf8) {
    // "日" is three bytes, so "." took a whole character and the match ends at byte 4.
    const auto found = compiled("(.)b").find("日b");
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->group(1)->text, "日");
    EXPECT_EQ((*found)->whole().end, 4u);
}

TEST(Regex, InvalidUtf8SubjectIsSearchedWithoutHarm) {
    const Regex re = compiled("(?i)tags\\s*=\\s*\\[([^\\]]+)\\]");
    // An ill-formed byte inside the brackets makes that candidate fail, not the search, while
    // ill-formed bytes outside the match are passed over. "." does not match a lone ill-formed
    // byte.
    EXPECT_EQ(group1(re, "\xff\xfe tags = [a\xc3]\xed\xa0\x80"), std::nullopt);
    EXPECT_EQ(group1(re, "\xff\xfe tags = [ab] \xc3"), "ab");
    const auto any = compiled("^.+$").is_match("\xff");
    ASSERT_TRUE(any);
    EXPECT_FALSE(*any);
}

TEST(Regex, InvalidPatternIsAnError) {
    const auto re = Regex::compile("(abc");
    ASSERT_FALSE(re);
    // rfind with position 0 tests that the message starts with this prefix; offset 4 is the end of
    // the pattern, where the group is still open.
    EXPECT_EQ(re.error().outermost().rfind("Invalid regular expression '(abc' at offset 4: ", 0), 0u)
        << re.error().outermost();
}

TEST(Regex, RunawayBacktrackingIsStoppedByTheMatchLimit) {
    // "a" and "aa" can split 60 'a's in exponentially many ways, all retried once the final 'b'
    // fails; the limit turns that search into an error.
    const auto result = compiled("^(a|aa)+$").find(std::string(60, 'a') + "b");
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().outermost().find("match limit"), std::string::npos) << result.error().outermost();
}

TEST(Regex, OneCompiledPatternServesManyThreads) {
    const Regex re = compiled(R"((\w+)@(\w+))");
    std::vector<std::thread> threads;
    std::vector<int> hits(4, 0);
    // Four threads make 500 finds each on one const Regex; each thread writes only its own hits
    // slot, so no lock is needed.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                const std::string subject = "mail: user" + std::to_string(i) + "@host";
                const auto found = re.find(subject);
                if (found && *found && (*found)->group(2)->text == "host") ++hits[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(hits, std::vector<int>(4, 500));
}

}  // namespace

}  // namespace unit_platform_regex_test
