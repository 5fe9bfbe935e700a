/*
 * Tests the wildcard Pattern language and its users: compile reports syntax errors with a message
 * constant and a character position, matches tests a whole text under MatchOptions, escape makes a
 * literal pattern, and expand and expand_entries apply patterns to a real tree. Matching is
 * checked against hand-picked cases for each option and against std::regex on seeded random
 * patterns and texts. The expansion tests build a TempTree per fixture or test, use a CurrentDir
 * for relative patterns, and cover base directories, links, a gate predicate and unreadable
 * directories.
 */
#include "platform/wildcard.hpp"

#include <sys/stat.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace unit_platform_wildcard_test {

namespace {

using platform::wildcard::kErrorInvalidRange;
using platform::wildcard::kErrorRecursiveWildcards;
using platform::wildcard::kErrorWildcards;
using platform::wildcard::MatchOptions;
using platform::wildcard::Pattern;

TEST(WildcardCompile, SyntaxErrorsGiveTheMessageAndCharacterPosition) {
    struct Case {
        std::string pattern;
        std::size_t position;
        std::string_view message;
    };
    const std::vector<Case> cases = {
        {"***", 2, kErrorWildcards},
        {"x/***", 4, kErrorWildcards},
        {"a/****", 4, kErrorWildcards},
        {"a**", 0, kErrorRecursiveWildcards},
        {"a**/b", 0, kErrorRecursiveWildcards},
        {"ab/c**", 3, kErrorRecursiveWildcards},
        {"**a", 2, kErrorRecursiveWildcards},
        {"a/**b", 4, kErrorRecursiveWildcards},
        {"a/**.sql", 4, kErrorRecursiveWildcards},
        {"[", 0, kErrorInvalidRange},
        {"[]", 0, kErrorInvalidRange},
        {"[a", 0, kErrorInvalidRange},
        {"x[ab", 1, kErrorInvalidRange},
        {"[!", 0, kErrorInvalidRange},
        {"[!]", 0, kErrorInvalidRange},
        {"[!ab", 0, kErrorInvalidRange},
        {"ok/[", 3, kErrorInvalidRange},
        // Positions count characters, not bytes.
        {"é[", 1, kErrorInvalidRange},
        {"日本/**x", 5, kErrorRecursiveWildcards},
    };
    for (const auto& c : cases) {
        // compile takes the pattern alone, so these errors arise whatever MatchOptions a later
        // match would use.
        const auto compiled = Pattern::compile(c.pattern);
        ASSERT_FALSE(compiled) << c.pattern;
        EXPECT_EQ(compiled.error().position, c.position) << c.pattern;
        EXPECT_EQ(compiled.error().message, c.message) << c.pattern;
    }
}

TEST(WildcardCompile, ErrorText) {
    // to_string and to_error().outermost() give the same one-line form, with the position placed
    // before the constant's text.
    EXPECT_EQ(Pattern::compile("a**").error().to_string(),
              "Pattern syntax error near position 0: recursive wildcards must form a single path component");
    EXPECT_EQ(Pattern::compile("x/***").error().to_error().outermost(),
              "Pattern syntax error near position 4: wildcards are either regular `*` or recursive `**`");
    EXPECT_EQ(Pattern::compile("a[").error().to_string(),
              "Pattern syntax error near position 1: invalid range pattern");
}

TEST(WildcardCompile, ValidPatternsKeepTheirText) {
    // A ] right after [ or [! is a member, a trailing - is literal and a second ! is an ordinary
    // member; text() returns the source exactly, the empty pattern included.
    for (const std::string text : {"", "*", "**", "a/**", "**/b", "a/**/b", "**/**", "[]]", "[!]]", "[a-]", "[!!]",
                                   "*.yml", "models/staging/*", "é?/[日-本]"}) {
        const auto compiled = Pattern::compile(text);
        ASSERT_TRUE(compiled) << text << ": " << compiled.error().to_string();
        EXPECT_EQ(compiled->text(), text);
    }
}

// One pattern, one text, and whether the whole text should match.
struct MatchCase {
    std::string pattern;
    std::string text;
    bool expected;
};

// ASSERT_TRUE inside a void helper ends only this helper on a failed compile, leaving the
// remaining cases unchecked.
void check_matches(const std::vector<MatchCase>& cases, const MatchOptions& options) {
    for (const auto& c : cases) {
        const auto compiled = Pattern::compile(c.pattern);
        ASSERT_TRUE(compiled) << c.pattern;
        EXPECT_EQ(compiled->matches(c.text, options), c.expected)
            << "pattern '" << c.pattern << "' text '" << c.text << "'";
    }
}

TEST(WildcardMatch, DefaultOptions) {
    check_matches(
        {
            // Whole-text matching.
            {"abc", "abc", true},
            {"abc", "abcd", false},
            {"bc", "abc", false},
            {"a*", "ba", false},
            {"", "", true},
            {"", "a", false},
            // "*" and "?" cross "/".
            {"*.yml", "a.yml", true},
            {"*.yml", "a/b/c.yml", true},
            {"*.yml", "a.yaml", false},
            {"staging/*", "staging/a/b.yml", true},
            {"models/staging/*", "staging/a/b.yml", false},
            {"a?c", "a/c", true},
            {"?", "/", true},
            {"?", "", false},
            {"*", "", true},
            // One "?" is one character, whatever its UTF-8 length.
            {"?", "é", true},
            {"??", "é", false},
            {"?.sql", "日.sql", true},
            {"?", "\xff", true},
            // Case-sensitive.
            {"*.yml", "a.YML", false},
            {"Models/*", "models/a", false},
            // "**" as a whole component.
            {"**", "", true},
            {"**", "a/b/c", true},
            {"a/**", "a/", true},
            {"a/**", "a/x", true},
            {"a/**", "a/x/y.yml", true},
            {"a/**", "a", false},
            {"a/**", "b/x", false},
            {"**/b", "b", true},
            {"**/b", "x/b", true},
            {"**/b", "x/y/b", true},
            {"**/b", "xb", false},
            {"**/b", "x/yb", false},
            {"**/b", "b/x", false},
            {"a/**/b", "a/b", true},
            {"a/**/b", "a/x/y/b", true},
            {"a/**/b", "a/xb", false},
            {"a/**/b", "ab", false},
            {"**/*.sql", "x.sql", true},
            {"**/*.sql", "m/n/x.sql", true},
            {"**/**/x", "a/x", true},
            // Sets and ranges.
            {"[abc]", "b", true},
            {"[abc]", "d", false},
            {"[abc]", "ab", false},
            {"[a-z]", "m", true},
            {"[a-z]", "M", false},
            {"[a-cx-z]", "y", true},
            {"[a-cx-z]", "d", false},
            {"[!a-z]", "M", true},
            {"[!a-z]", "m", false},
            {"[!abc]", "/", true},
            {"[]]", "]", true},
            {"[]a]", "a", true},
            {"[!]]", "]", false},
            {"[!]]", "a", true},
            {"[a-]", "-", true},
            {"[-a]", "-", true},
            {"[z-a]", "m", false},
            {"[/]", "/", true},
            {"[é-ü]", "ö", true},
            {"[é-ü]", "e", false},
            {"[!é]", "é", false},
            {"x[!a]y", "x/y", true},
            // A leading full stop needs no literal match.
            {"*", ".hidden", true},
            {"a/*", "a/.h", true},
            {"?h", ".h", true},
            {"**/x", ".a/x", true},
        },
        MatchOptions{});
}

// Under require_literal_separator, *, ? and every set, negated or listing / itself, stop at /,
// while ** still spans components.
TEST(WildcardMatch, RequireLiteralSeparator) {
    check_matches(
        {
            {"*", "a/b", false},
            {"*.yml", "a/b.yml", false},
            {"a?c", "a/c", false},
            {"[/]", "/", false},
            {"[!a]", "/", false},
            {"a/*", "a/b", true},
            {"a/*/c", "a/b/c", true},
            {"**/b", "x/y/b", true},
            {"a/**", "a/x/y", true},
        },
        MatchOptions{.require_literal_separator = true});
}

// Under require_literal_leading_dot, a full stop at the start of the text or after / must be
// matched by a literal full stop, not *, ? or [.]; one elsewhere, as in a.b, is free, and ** does
// not pass through .b.
TEST(WildcardMatch, RequireLiteralLeadingDot) {
    check_matches(
        {
            {"*", ".h", false},
            {"?h", ".h", false},
            {"[.]h", ".h", false},
            {".*", ".h", true},
            {"a/*", "a/.h", false},
            {"a/.*", "a/.h", true},
            {"*", "a.b", true},
            {"a*", "a/.b", false},
            {"**/x", "a/.b/x", false},
            {"**/.b/x", "a/.b/x", true},
        },
        MatchOptions{.require_literal_leading_dot = true});
}

// Only ASCII letters fold: sets and ranges fold both ways, É and é stay distinct, and digits are
// unaffected.
TEST(WildcardMatch, CaseInsensitiveFoldsAsciiLetters) {
    check_matches(
        {
            {"ABC", "abc", true},
            {"*.YML", "a.yml", true},
            {"[A-Z]", "q", true},
            {"[a-z]", "Q", true},
            {"[!a-z]", "Q", false},
            {"[0-9]", "5", true},
            {"É", "é", false},
            {"abc", "abd", false},
        },
        MatchOptions{.case_sensitive = false});
}

TEST(WildcardMatch, ManyStarsOnLongTextsStayCheap) {
    // A backtracking matcher takes exponential time here.
    const auto compiled = Pattern::compile("*a*a*a*a*a*a*a*a*a*a*a*a*b");
    ASSERT_TRUE(compiled);
    // With no b in the text, every placement of the stars must be ruled out.
    EXPECT_FALSE(compiled->matches(std::string(2000, 'a')));
    EXPECT_TRUE(compiled->matches(std::string(2000, 'a') + "b"));
}

// The same language written as an ECMAScript regular expression, piece by piece.
std::string as_regex(const std::vector<std::string>& pieces, bool literal_separator) {
    // One character of the chosen kind: anything, newline included, or anything but / when
    // separators are literal.
    const std::string any = literal_separator ? "[^/]" : "[\\s\\S]";
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string& p = pieces[i];
        if (p == "**/")
            out += "(?:[\\s\\S]*/)?";
        else if (p == "**")
            out += "[\\s\\S]*";
        else if (p == "*")
            out += any + "*";
        else if (p == "?")
            out += any;
        else if (p == "[ab]")
            out += literal_separator ? "[ab]" : "[ab]";
        else if (p == "[!a]")
            out += literal_separator ? "[^a/]" : "[^a]";
        else if (p == ".")
            out += "\\.";
        else
            out += p;
    }
    return out;
}

TEST(WildcardMatch, AgreesWithARegularExpressionOnRandomCases) {
    // Fixed seed: the same patterns and texts every run, so a failure reproduces.
    std::mt19937 random(20240611);
    const std::vector<std::string> inner = {"a", "b", ".", "/", "?", "*", "[ab]", "[!a]"};
    const std::string alphabet = "ab/.";
    for (int round = 0; round < 400; ++round) {
        // Pieces with no two stars in a row, "**" only as a whole component.
        std::vector<std::string> pieces;
        // Zero to five pieces; zero gives the empty pattern.
        const int length = static_cast<int>(random() % 6);
        for (int k = 0; k < length; ++k) {
            const bool at_component_start = pieces.empty() || pieces.back() == "/" || pieces.back() == "**/";
            // ** goes only where a component starts, bare as the last piece and otherwise with its
            // /, so every generated pattern compiles.
            if (at_component_start && random() % 4 == 0) {
                pieces.push_back(k + 1 == length ? "**" : "**/");
                continue;
            }
            std::string piece = inner[random() % inner.size()];
            // A star right after a star or a ** piece becomes a, so concatenation never forms **
            // inside a component or a run of three stars.
            if (piece == "*" && !pieces.empty() && (pieces.back() == "*" || pieces.back().starts_with("**")))
                piece = "a";
            pieces.push_back(piece);
        }
        std::string text_of_pattern;
        for (const auto& p : pieces) text_of_pattern += p;
        const auto compiled = Pattern::compile(text_of_pattern);
        ASSERT_TRUE(compiled) << text_of_pattern;
        for (const bool literal_separator : {false, true}) {
            // std::regex defaults to ECMAScript, the syntax as_regex writes, and regex_match
            // requires the whole text, as matches does.
            const std::regex reference(as_regex(pieces, literal_separator));
            const MatchOptions options{.require_literal_separator = literal_separator};
            for (int t = 0; t < 20; ++t) {
                std::string text;
                // Texts of zero to seven characters drawn from a, b, / and ., the characters the
                // pieces distinguish.
                const int size = static_cast<int>(random() % 8);
                for (int c = 0; c < size; ++c) text += alphabet[random() % alphabet.size()];
                EXPECT_EQ(compiled->matches(text, options), std::regex_match(text, reference))
                    << "pattern '" << text_of_pattern << "' text '" << text << "' literal separator "
                    << literal_separator;
            }
        }
    }
}

TEST(WildcardEscape, MatchesTheLiteralTextOnly) {
    using platform::wildcard::escape;
    using platform::wildcard::Pattern;
    for (const std::string literal : {"plain/dir", "a*b", "what?", "[old] projects", "x]y", "!neg", "**/deep", ""}) {
        const auto pattern = Pattern::compile(escape(literal));
        ASSERT_TRUE(pattern) << literal;
        EXPECT_TRUE(pattern->matches(literal)) << literal;
    }
    // Each [, * and ? is wrapped in a one-member set; ] and / are left as they are.
    EXPECT_EQ(escape("/p/[old]*?/"), "/p/[[]old][*][?]/");
    // The escaped star matches only a star, and the escaped brackets only themselves.
    EXPECT_FALSE(Pattern::compile(escape("a*"))->matches("ab"));
    EXPECT_FALSE(Pattern::compile(escape("[ab]"))->matches("a"));
}

namespace fs = std::filesystem;
using platform::wildcard::expand;
using test_support::CurrentDir;
using test_support::TempTree;

// Path texts and outermost error texts, each in the order the expansion gave them.
struct Expanded {
    std::vector<std::string> paths;
    std::vector<std::string> errors;
};

// A syntax error fails the expectation and yields an empty result; error() is streamed only when
// the expectation fails.
Expanded run(const std::string& pattern, const MatchOptions& options = {}) {
    const auto entries = expand(pattern, options);
    EXPECT_TRUE(entries) << pattern << ": " << entries.error().to_string();
    Expanded out;
    if (!entries) return out;
    for (const auto& entry : *entries) {
        if (entry)
            out.paths.push_back(entry->string());
        else
            out.errors.push_back(entry.error().outermost());
    }
    return out;
}

// Expansion below a base directory, the paths and errors as texts.
Expanded run_below(const fs::path& base, const std::string& pattern) {
    // expand_entries yields walk entries rather than bare paths, so each path is taken from its
    // entry.
    const auto entries = platform::wildcard::expand_entries(base, pattern);
    EXPECT_TRUE(entries) << pattern << ": " << entries.error().to_string();
    Expanded out;
    if (!entries) return out;
    for (const auto& entry : *entries) {
        if (entry)
            out.paths.push_back(entry->path.string());
        else
            out.errors.push_back(entry.error().outermost());
    }
    return out;
}

class WildcardExpand : public ::testing::Test {
protected:
    void SetUp() override {
        tree.file("models/a.sql");
        tree.file("models/b.txt");
        tree.file("models/.f.sql");
        tree.file("models/.hidden/e.sql");
        tree.file("models/staging/c.sql");
        tree.file("models/staging/deep/d.sql");
        tree.file("models/staging/deep/d.SQL");
        tree.file("other/x.sql");
    }
    TempTree tree;
};

TEST_F(WildcardExpand, RelativePatternsGiveRelativePathsInDepthFirstByteOrder) {
    const CurrentDir cwd(tree.root());
    struct Case {
        std::string pattern;
        std::vector<std::string> paths;
    };
    // Each directory's names come in byte order with every subdirectory expanded at its place, so
    // .f.sql precedes a.sql and d.SQL precedes d.sql; a trailing ** or / keeps directories only.
    const std::vector<Case> cases = {
        {"models/*.sql", {"models/.f.sql", "models/a.sql"}},
        {"models/**/*.sql",
         {"models/.f.sql", "models/.hidden/e.sql", "models/a.sql", "models/staging/c.sql",
          "models/staging/deep/d.sql"}},
        {"**/*.sql",
         {"models/.f.sql", "models/.hidden/e.sql", "models/a.sql", "models/staging/c.sql", "models/staging/deep/d.sql",
          "other/x.sql"}},
        {"**/**/c.sql", {"models/staging/c.sql"}},
        {"models/**/deep/*", {"models/staging/deep/d.SQL", "models/staging/deep/d.sql"}},
        {"models/**/staging", {"models/staging"}},
        {"*/staging/*.sql", {"models/staging/c.sql"}},
        {"models/**", {"models/.hidden", "models/staging", "models/staging/deep"}},
        {"models/*/", {"models/.hidden", "models/staging"}},
        {"models/[a-b]*", {"models/a.sql", "models/b.txt"}},
        {"models/[!a.]*", {"models/b.txt", "models/staging"}},
        {"models/?.sql", {"models/a.sql"}},
        {"models/a.sql", {"models/a.sql"}},
        {"models//a.sql", {"models/a.sql"}},
        {"./models/a.sql", {"./models/a.sql"}},
        {"models/staging/../a.sql", {"models/staging/../a.sql"}},
        {"models/zzz.sql", {}},
        {"nomatch/*.sql", {}},
        {"nomatch/**/*.sql", {}},
        {"models/*.none", {}},
        {"models/a.sql/*", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const Expanded got = run(c.pattern);
        EXPECT_EQ(got.paths, c.paths) << c.pattern;
        EXPECT_TRUE(got.errors.empty()) << c.pattern;
    }
}

TEST_F(WildcardExpand, AbsolutePatternsGiveAbsolutePaths) {
    const std::string root = tree.root().string();
    // The absolute root text stays the prefix of every result.
    EXPECT_EQ(run(root + "/models/**/*.sql").paths,
              (std::vector<std::string>{root + "/models/.f.sql", root + "/models/.hidden/e.sql", root + "/models/a.sql",
                                        root + "/models/staging/c.sql", root + "/models/staging/deep/d.sql"}));
    EXPECT_EQ(run(root + "/other/x.sql").paths, std::vector<std::string>{root + "/other/x.sql"});
}

TEST_F(WildcardExpand, OptionsApplyToEachComponent) {
    const std::string root = tree.root().string();
    // Hidden names are dropped at every level, .hidden's contents included; case folding applies
    // to wildcard and literal components alike and gives the on-disk spelling.
    EXPECT_EQ(run(root + "/models/**/*.sql", MatchOptions{.require_literal_leading_dot = true}).paths,
              (std::vector<std::string>{root + "/models/a.sql", root + "/models/staging/c.sql",
                                        root + "/models/staging/deep/d.sql"}));
    EXPECT_EQ(run(root + "/models/staging/deep/*.sql", MatchOptions{.case_sensitive = false}).paths,
              (std::vector<std::string>{root + "/models/staging/deep/d.SQL", root + "/models/staging/deep/d.sql"}));
    EXPECT_EQ(run(root + "/MODELS/A.SQL", MatchOptions{.case_sensitive = false}).paths,
              std::vector<std::string>{root + "/models/a.sql"});
}

TEST_F(WildcardExpand, PatternErrorsCountCharactersOfTheWholePattern) {
    struct Case {
        std::string pattern;
        std::size_t position;
    };
    // Character positions in the whole pattern; in x/[a/b] the / splits the set, leaving [a open
    // at index 2.
    for (const Case& c : std::vector<Case>{{"models/a**", 7}, {"x/***", 4}, {"é/[", 2}, {"x/[a/b]", 2}}) {
        const auto entries = expand(c.pattern);
        ASSERT_FALSE(entries) << c.pattern;
        EXPECT_EQ(entries.error().position, c.position) << c.pattern;
    }
}

TEST_F(WildcardExpand, BelowABaseDirectory) {
    const std::string root = tree.root().string();
    // A relative pattern is expanded inside the base, and results carry the base as prefix.
    EXPECT_EQ(run_below(tree.root(), "models/*.sql").paths,
              (std::vector<std::string>{root + "/models/.f.sql", root + "/models/a.sql"}));
    EXPECT_EQ(run_below(tree.path("models/staging"), "**/*.sql").paths,
              (std::vector<std::string>{root + "/models/staging/c.sql", root + "/models/staging/deep/d.sql"}));
    // An absolute pattern stands for itself.
    EXPECT_EQ(run_below(tree.path("other"), root + "/models/a.sql").paths,
              std::vector<std::string>{root + "/models/a.sql"});
    // A base that does not exist gives no paths.
    EXPECT_EQ(run_below(tree.path("nowhere"), "*.sql").paths, std::vector<std::string>{});
    {
        const CurrentDir cwd(tree.root());
        // An empty base means the working directory and leaves results relative; a relative base
        // is kept as the prefix.
        EXPECT_EQ(run_below(fs::path(), "models/a.sql").paths, std::vector<std::string>{"models/a.sql"});
        EXPECT_EQ(run_below("models", "staging/*.sql").paths, std::vector<std::string>{"models/staging/c.sql"});
    }
    // Positions count characters of the pattern alone.
    const auto bad = platform::wildcard::expand_entries(tree.path("é"), "x/***");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().position, 4u);
}

struct BaseCase {
    const char* name;
    std::string base;
    std::string look_alike;  // a directory the base's text would match as a pattern, or when read as UTF-8
};

// The base names the directory its bytes name: neither wildcard characters nor
// bytes that are not UTF-8 lead anywhere else.
TEST(WildcardExpandBelow, TheBaseIsTakenByItsBytes) {
    // Each case creates the real base and a decoy directory beside it; only the base's two files
    // may appear, never the decoy's c.sql.
    for (const BaseCase& c : {
             BaseCase{"wildcards", "[old]*", "lx"},
             BaseCase{"not UTF-8", "shop\xff", "shop\xEF\xBF\xBD"},
             BaseCase{"U+FFFD", "shop\xEF\xBF\xBD", "shop\xfe"},
             BaseCase{"wildcards and not UTF-8", "[a]\xff", "a\xEF\xBF\xBD"},
         }) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.file(c.base + "/models/a.sql");
        tree.file(c.base + "/models/deep/b.sql");
        tree.file(c.look_alike + "/models/c.sql");
        const std::string base = tree.path(c.base).string();
        // The relative pattern is joined to the base, whose bytes must not be read as wildcards or
        // as decoded text.
        const Expanded got = run_below(base, "models/**/*.sql");
        EXPECT_EQ(got.paths, (std::vector<std::string>{base + "/models/a.sql", base + "/models/deep/b.sql"}));
        EXPECT_TRUE(got.errors.empty());
    }
}

TEST(WildcardExpandLinks, FollowsLinksAndStopsAtLoops) {
    TempTree tree;
    tree.file("elsewhere/f.sql");
    tree.file("proj/a/m.sql");
    tree.symlink("proj/a/ext", tree.path("elsewhere"));
    tree.symlink("proj/a/back", tree.path("proj"));
    tree.symlink("proj/a/dangling.sql", tree.path("missing"));
    const std::string root = tree.root().string();

    // ext is followed and sorts before m.sql; back points at proj, an ancestor, and is the single
    // error; the dangling link yields nothing.
    const Expanded got = run(root + "/proj/**/*.sql");
    EXPECT_EQ(got.paths, (std::vector<std::string>{root + "/proj/a/ext/f.sql", root + "/proj/a/m.sql"}));
    ASSERT_EQ(got.errors.size(), 1u);
    EXPECT_NE(got.errors[0].find("proj/a/back"), std::string::npos) << got.errors[0];
}

// A link below the base that leads back above it is a loop at once: the
// directories above are not walked.
TEST(WildcardExpandLinks, ALinkBackAboveTheBaseIsALoop) {
    TempTree tree;
    tree.file("beside.sql");
    tree.file("proj/a/m.sql");
    // up points at the tree root, an ancestor of the base proj.
    tree.symlink("proj/a/up", tree.root());
    const Expanded got = run_below(tree.path("proj"), "**/*.sql");
    // beside.sql, above the base, is never reached.
    EXPECT_EQ(got.paths, std::vector<std::string>{tree.path("proj/a/m.sql").string()});
    ASSERT_EQ(got.errors.size(), 1u);
    EXPECT_NE(got.errors[0].find("proj/a/up"), std::string::npos) << got.errors[0];
}

// A gate keeps the expansion out of the directories it refuses, whether "**"
// or a named component would lead into them; what matches at them is still given.
TEST(WildcardExpandLinks, TheGateKeepsTheExpansionOutOfWhatItRefuses) {
    TempTree tree;
    tree.file("elsewhere/f.sql");
    tree.file("proj/a/m.sql");
    tree.symlink("proj/a/ext", tree.path("elsewhere"));
    // The gate is given a walk entry and returns false for links, so ext is refused.
    const auto refuse_links = [](const platform::walk::Entry& entry) { return !entry.is_symlink; };
    for (const std::string pattern : {"**/*.sql", "a/ext/*.sql", "a/*/f.sql"}) {
        SCOPED_TRACE(pattern);
        // The empty third argument leaves the other options at their defaults, and the fourth is
        // the gate.
        const auto entries = platform::wildcard::expand_entries(tree.path("proj"), pattern, {}, refuse_links);
        ASSERT_TRUE(entries);
        for (const auto& entry : *entries) {
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->path, tree.path("proj/a/m.sql"));
        }
    }
}

TEST(WildcardExpandPermissions, UnreadableDirectoryGivesAnErrorEntryAndTheRestGoesOn) {
    TempTree tree;
    tree.file("m/a/x.sql");
    tree.file("m/locked/y.sql");
    tree.file("m/z/w.sql");
    ::chmod(tree.path("m/locked").c_str(), 0);
    const std::string root = tree.root().string();

    const auto text = test_support::run_unprivileged([&] {
        std::string out;
        const auto entries = expand(root + "/m/**/*.sql");
        if (!entries) return entries.error().to_string();
        for (const auto& entry : *entries) {
            out += entry ? "path " + entry->string() : "error " + entry.error().outermost();
            out += '\n';
        }
        return out;
    });
    if (!text) GTEST_SKIP() << "cannot run the expansion as an unprivileged user";
    // The error takes the place of locked's contents in byte order, and z is expanded after it.
    EXPECT_EQ(*text, "path " + root + "/m/a/x.sql\n" + "error Failed to read directory " + root +
                         "/m/locked: Permission denied\n" + "path " + root + "/m/z/w.sql\n");
}

}  // namespace

}  // namespace unit_platform_wildcard_test
