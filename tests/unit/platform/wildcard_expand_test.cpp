/*
 * Tests wildcard::expand, which turns a pattern into a sequence of results, each either a matching
 * path or an error for a part of the tree it could not read, and which fails as a whole only on a
 * pattern syntax error. A fixture tree of models and other files is built before each test;
 * relative patterns run from a CurrentDir set to the tree root, absolute ones name the tree
 * directly. The tests fix output order, hidden names, case folding, links, loops and unreadable
 * directories.
 */
#include "platform/wildcard.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace {

namespace fs = std::filesystem;
using platform::wildcard::expand;
using platform::wildcard::MatchOptions;
using test_support::CurrentDir;
using test_support::TempTree;

// Path texts and outermost error texts, each in the order expand gave them.
struct Expanded {
    std::vector<std::string> paths;
    std::vector<std::string> errors;
};

// A syntax error counts as a test failure and yields an empty result; gtest evaluates the streamed
// error() only when the expectation fails, so no error is read from a success.
Expanded run(const std::string& pattern, const MatchOptions& options = {}) {
    const auto entries = expand(pattern, options);
    EXPECT_TRUE(entries) << pattern << ": " << entries.error().to_string();
    Expanded out;
    if (!entries) return out;
    for (const auto& entry : *entries) {
        // Each element is itself a result: a path on success, an error on a read failure.
        if (entry) out.paths.push_back(entry->string());
        else out.errors.push_back(entry.error().outermost());
    }
    return out;
}

class WildcardExpand : public ::testing::Test {
protected:
    void SetUp() override {
        tree.file("models/a.sql");
        tree.file("models/b.txt");
        // Names starting with a full stop, and d.SQL beside d.sql, exercise the hidden-name and
        // case rules; b.txt and other/ are there to be left out.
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
    // Changes the working directory for this scope so relative patterns resolve inside the tree.
    const CurrentDir cwd(tree.root());
    struct Case {
        std::string pattern;
        std::vector<std::string> paths;
    };
    // Each directory's names come in byte order, with a subdirectory expanded where its name
    // falls, so .f.sql precedes a.sql and d.SQL precedes d.sql. A trailing ** or / gives only
    // directories, and not models itself; doubled slashes collapse while ./ and .. are kept; a
    // file used as a directory and the empty pattern give nothing and no error.
    const std::vector<Case> cases = {
        {"models/*.sql", {"models/.f.sql", "models/a.sql"}},
        {"models/**/*.sql",
         {"models/.f.sql", "models/.hidden/e.sql", "models/a.sql", "models/staging/c.sql",
          "models/staging/deep/d.sql"}},
        {"**/*.sql",
         {"models/.f.sql", "models/.hidden/e.sql", "models/a.sql", "models/staging/c.sql",
          "models/staging/deep/d.sql", "other/x.sql"}},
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
    // Absolute input gives absolute output with the root's own text as prefix.
    EXPECT_EQ(run(root + "/models/**/*.sql").paths,
              (std::vector<std::string>{root + "/models/.f.sql", root + "/models/.hidden/e.sql", root + "/models/a.sql",
                                        root + "/models/staging/c.sql", root + "/models/staging/deep/d.sql"}));
    EXPECT_EQ(run(root + "/other/x.sql").paths, std::vector<std::string>{root + "/other/x.sql"});
}

TEST_F(WildcardExpand, OptionsApplyToEachComponent) {
    const std::string root = tree.root().string();
    // With the leading-dot rule .f.sql is dropped and ** does not enter .hidden, so e.sql goes
    // too.
    EXPECT_EQ(run(root + "/models/**/*.sql", MatchOptions{.require_literal_leading_dot = true}).paths,
              (std::vector<std::string>{root + "/models/a.sql", root + "/models/staging/c.sql",
                                        root + "/models/staging/deep/d.sql"}));
    EXPECT_EQ(run(root + "/models/staging/deep/*.sql", MatchOptions{.case_sensitive = false}).paths,
              (std::vector<std::string>{root + "/models/staging/deep/d.SQL", root + "/models/staging/deep/d.sql"}));
    // Literal components also fold case, and the result uses the names on disk, not the pattern's
    // spelling.
    EXPECT_EQ(run(root + "/MODELS/A.SQL", MatchOptions{.case_sensitive = false}).paths,
              std::vector<std::string>{root + "/models/a.sql"});
}

TEST_F(WildcardExpand, PatternErrorsCountCharactersOfTheWholePattern) {
    struct Case {
        std::string pattern;
        std::size_t position;
    };
    // Positions index characters of the whole pattern: the start of the a** component, the third
    // star, the [ after the one-character é, and the [ of [a, since a set cannot reach across the
    // / that splits components.
    for (const Case& c : std::vector<Case>{{"models/a**", 7}, {"x/***", 4}, {"é/[", 2}, {"x/[a/b]", 2}}) {
        const auto entries = expand(c.pattern);
        ASSERT_FALSE(entries) << c.pattern;
        EXPECT_EQ(entries.error().position, c.position) << c.pattern;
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

    const Expanded got = run(root + "/proj/**/*.sql");
    // ext is followed into elsewhere and sorts before m.sql; back leads to proj, an ancestor, and
    // is the only error; the dangling link gives neither path nor error.
    EXPECT_EQ(got.paths, (std::vector<std::string>{root + "/proj/a/ext/f.sql", root + "/proj/a/m.sql"}));
    ASSERT_EQ(got.errors.size(), 1u);
    EXPECT_NE(got.errors[0].find("proj/a/back"), std::string::npos) << got.errors[0];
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
    // The error takes the place of locked's contents in the order, and z is still expanded after
    // it.
    EXPECT_EQ(*text, "path " + root + "/m/a/x.sql\n" + "error Failed to read directory " + root +
                         "/m/locked: Permission denied\n" + "path " + root + "/m/z/w.sql\n");
}

}  // namespace
