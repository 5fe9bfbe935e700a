/*
 * Tests how files are chosen. ExclusionManager compiles glob exclude patterns, printing each one,
 * and holds the exclude tags. It matches a file's path below the root against the patterns and a
 * file's text against the tags. find_yml_files walks a directory, either the whole tree or one
 * level, and collects .yml files. It passes over files excluded by pattern or tag and dbt property
 * files, reporting each through an optional ProgressTracker. Recorder stands in for the tracker,
 * and results are compared as sorted relative paths.
 */
#include "model_files/selection.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/captured_output.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace unit_model_files_selection_test {

namespace {

namespace fs = std::filesystem;
using kivi_cli::model_files::ExclusionManager;
using kivi_cli::model_files::find_yml_files;
using kivi_cli::model_files::SearchDepth;
using kivi_cli::utils::config::KiviConfig;
using test_support::captured_stdout;
using test_support::TempTree;

using Strings = std::vector<std::string>;

// Builds a config that sets only the exclude patterns and exclude tags.
KiviConfig rules(std::optional<Strings> patterns, std::optional<Strings> tags = std::nullopt) {
    KiviConfig c;
    c.exclude_files = std::move(patterns);
    c.exclude_tags = std::move(tags);
    return c;
}

// Constructs the manager inside captured_stdout so that its pattern lines are swallowed. The
// optional allows construction inside the lambda, and the manager is returned by value.
ExclusionManager quiet_manager(const KiviConfig& config) {
    std::optional<ExclusionManager> manager;
    captured_stdout([&] { manager.emplace(config); });
    return *manager;
}

// Each override appends one string of the form kind, path, detail, so a test can compare the whole
// sequence of calls.
struct Recorder : kivi_cli::utils::progress::ProgressTracker {
    std::vector<std::string> calls;
    void log_excluded_file(std::string_view file, std::string_view pattern) override {
        calls.push_back("file " + std::string(file) + " " + std::string(pattern));
    }
    void log_excluded_tag(std::string_view file, std::string_view tag) override {
        calls.push_back("tag " + std::string(file) + " " + std::string(tag));
    }
    void log_dbt_property_file(std::string_view file) override { calls.push_back("dbt " + std::string(file)); }
};

Strings sorted(Strings v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The found paths relative to root, sorted (the file system gives no order).
Strings relative(const std::vector<fs::path>& found, const fs::path& root) {
    Strings out;
    // lexically_relative works only on the path text, so paths reached through symbolic links keep
    // the link names.
    for (const auto& p : found) out.push_back(p.lexically_relative(root).string());
    return sorted(out);
}

// Absent patterns print nothing. An empty list prints only the header with []. Otherwise the
// header quotes every pattern, and each pattern then prints either a compiled line or a warning
// giving the position and reason. Patterns that fail are dropped, and the rest keep their order.
// The tags are stored whatever the patterns are, so exclude_tags returns {"T"} in every case.
TEST(ExclusionManager, PrintsEachPatternAndLeavesOutThoseThatDoNotCompile) {
    struct Case {
        std::string name;
        std::optional<Strings> patterns;
        std::string out;
        Strings kept;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, "", {}},
        {"empty", Strings{}, "🔍 Initializing exclude patterns: []\n", {}},
        {"good and bad",
         Strings{"staging/*", "a**", "x/***", "[z", "**/*.tmp.yml"},
         "🔍 Initializing exclude patterns: [\"staging/*\", \"a**\", \"x/***\", \"[z\", \"**/*.tmp.yml\"]\n"
         "✅ Compiled pattern: staging/*\n"
         "⚠️  Warning: Invalid exclude pattern 'a**': Pattern syntax error near position 0: recursive wildcards must "
         "form a single path component\n"
         "⚠️  Warning: Invalid exclude pattern 'x/***': Pattern syntax error near position 4: wildcards are either "
         "regular `*` or recursive `**`\n"
         "⚠️  Warning: Invalid exclude pattern '[z': Pattern syntax error near position 0: invalid range pattern\n"
         "✅ Compiled pattern: **/*.tmp.yml\n",
         {"staging/*", "**/*.tmp.yml"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ExclusionManager> manager;
        EXPECT_EQ(captured_stdout([&] { manager.emplace(rules(c.patterns, Strings{"T"})); }), c.out);
        Strings kept;
        for (const auto& p : manager->patterns()) kept.push_back(p.text());
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(manager->exclude_tags(), Strings{"T"});
    }
}

TEST(ExclusionManager, PatternsMatchThePathBelowTheRoot) {
    struct Case {
        std::string name;
        Strings patterns;
        std::string file;
        std::string root;
        std::optional<std::string> pattern;
    };
    // When the file lies under the root, the pattern is matched against the path below the root;
    // otherwise it is matched against the whole path. '*' and '?' cross slashes, and '*' matches a
    // leading dot. The pattern must match the whole text, and case matters. The first matching
    // pattern in list order is returned. The byte \xff counts as a single character for '?'.
    const std::vector<Case> cases = {
        {"star crosses slashes", {"staging/*"}, "models/staging/a/b.yml", "models", "staging/*"},
        {"root not part of the text", {"models/staging/*"}, "models/staging/a/b.yml", "models", std::nullopt},
        {"outside the root: whole path", {"elsewhere/*"}, "elsewhere/a.yml", "models", "elsewhere/*"},
        {"every file", {"*.yml"}, "/p/models/deep/x.yml", "/p/models", "*.yml"},
        {"case matters", {"Staging/*"}, "models/staging/a.yml", "models", std::nullopt},
        {"first matching pattern wins", {"nope", "*b.yml", "*.yml"}, "m/ab.yml", "m", "*b.yml"},
        {"question mark crosses slash", {"a?b.yml"}, "m/a/b.yml", "m", "a?b.yml"},
        {"leading dot needs no literal", {"*"}, "m/.hidden.yml", "m", "*"},
        {"set and negated set", {"[!x]/[a-c].yml"}, "m/d/b.yml", "m", "[!x]/[a-c].yml"},
        {"double star components", {"**/tmp/**"}, "m/a/b/tmp/c/d.yml", "m", "**/tmp/**"},
        {"double star none", {"**/x.yml"}, "m/x.yml", "m", "**/x.yml"},
        {"whole text only", {"stag"}, "m/staging", "m", std::nullopt},
        {"dot root", {"a/*"}, "./a/b.yml", ".", "a/*"},
        {"non-UTF-8 bytes as replacement", {"bad?.yml"}, "m/bad\xff.yml", "m", "bad?.yml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExclusionManager manager = quiet_manager(rules(c.patterns));
        EXPECT_EQ(manager.should_exclude_file(c.file, c.root), c.pattern);
    }
    // A default-constructed manager has no patterns and excludes nothing.
    EXPECT_EQ(ExclusionManager().should_exclude_file("m/a.yml", "m"), std::nullopt);
}

TEST(ExclusionManager, TagsFromTheFirstTagList) {
    struct Case {
        std::string name;
        Strings tags;
        std::string text;
        std::optional<std::string> tag;
    };
    // The first "tags" is found in any case, even at the end of a longer word, followed by '=' and
    // a bracketed list. The YAML "tags:" form does not count. An empty list is skipped, and the
    // first non-empty list decides. Pieces are split on commas, so "[a,]" gives an empty piece,
    // then trimmed of Unicode white space and stripped of double quotes and then single quotes.
    // Comparison uses Unicode case folding ("straße" against "STRASSE"). The first configured tag
    // in configured order wins and is returned as configured, untrimmed.
    const std::vector<Case> cases = {
        {"SQL-style call, configured case kept", {"Nightly"}, "{{ config(tags=['nightly', 'hourly']) }}", "Nightly"},
        {"YAML form does not count", {"nightly"}, "tags: [nightly]\n", std::nullopt},
        {"no list", {"nightly"}, "name: orders\n", std::nullopt},
        {"empty list skipped, later list decides", {"nightly"}, "tags = []\ntags = [nightly]", "nightly"},
        {"only the first list counts", {"b"}, "tags = [a]\ntags = [b]", std::nullopt},
        {"longer word ending in tags", {"a"}, "pretags = [a]", "a"},
        {"case of the word tags ignored", {"a"}, "TAGS=[A]", "a"},
        {"white space around and inside", {"two words"}, "tags \t=\n [ \"two words\" , x ]", "two words"},
        {"empty pieces kept", {""}, "tags = [a,,b]", ""},
        {"trailing comma gives an empty piece", {""}, "tags = [a,]", ""},
        {"no empty piece without one", {""}, "tags = [a, b]", std::nullopt},
        {"double then single quotes removed", {"x"}, "tags = [\"'x'\"]", "x"},
        {"single quotes outside keep double quotes", {"\"x\""}, "tags = ['\"x\"']", "\"x\""},
        {"white space inside quotes stays", {" x"}, "tags = [' x']", " x"},
        {"configured tag not trimmed", {" x"}, "tags = [x]", std::nullopt},
        {"first configured tag in order", {"b", "a"}, "tags = [a, b]", "b"},
        {"Unicode case", {"ÜBER", "ΟΔΟΣ"}, "tags = ['über']", "ÜBER"},
        {"Unicode case of the file", {"straße"}, "tags = [STRASSE, Straße]", "straße"},
        {"final sigma on both sides", {"ΟΔΟΣ"}, "tags = [οδος]", "ΟΔΟΣ"},
        {"Unicode white space", {"x"}, "tags\u3000=\u00a0[\u2003x\u2003]", "x"},
        {"backslash ends the list", {"a"}, "tags = [a\\] b]", std::nullopt},
        {"no tags configured", {}, "tags = [a]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ExclusionManager manager = quiet_manager(rules(std::nullopt, c.tags));
        EXPECT_EQ(manager.should_exclude_by_tags(c.text), c.tag);
    }
}

TEST(FindYmlFiles, NameAndExtensionRules) {
    TempTree tree;
    // Only names ending in lowercase ".yml" are kept, and "..yml" and "e.x.yml" count. The bare
    // ".yml", ".yaml", ".YML", "kiv.yml" at any depth, and a directory named dir.yml are all left
    // out, while "Kiv.yml" is kept.
    for (const char* name : {"a.yml", "kiv.yml", "Kiv.yml", "b.yaml", "c.YML", ".yml", "d.sql", "e.x.yml", "..yml",
                             "noext", "f.yml.bak", "sub/g.yml", "sub/kiv.yml", "sub/deeper/h.yml"}) {
        tree.file(name, "name: x\n");
    }
    tree.dir("dir.yml");
    const auto recursive =
        find_yml_files(tree.root(), SearchDepth::whole_tree, ExclusionManager(), nullptr, tree.root());
    ASSERT_TRUE(recursive.has_value());
    EXPECT_EQ(relative(*recursive, tree.root()),
              sorted({"a.yml", "Kiv.yml", "e.x.yml", "..yml", "sub/g.yml", "sub/deeper/h.yml"}));
    // Every result is a full path that begins with the root passed in.
    for (const auto& p : *recursive) EXPECT_EQ(p.parent_path().string().rfind(tree.root().string(), 0), 0u);

    // directory_only takes the same files from the top level only.
    const auto flat =
        find_yml_files(tree.root(), SearchDepth::directory_only, ExclusionManager(), nullptr, tree.root());
    ASSERT_TRUE(flat.has_value());
    EXPECT_EQ(relative(*flat, tree.root()), sorted({"a.yml", "Kiv.yml", "e.x.yml", "..yml"}));
}

TEST(FindYmlFiles, FailsOnlyWhenTheDirectoryIsNotOne) {
    TempTree tree;
    const fs::path file = tree.file("a.yml");
    const fs::path missing = tree.path("missing");
    // At either depth, a regular file or a missing path fails with "Path is not a directory:"
    // followed by the path.
    for (const SearchDepth depth : {SearchDepth::whole_tree, SearchDepth::directory_only}) {
        const auto on_file = find_yml_files(file, depth, ExclusionManager(), nullptr, tree.root());
        ASSERT_FALSE(on_file.has_value());
        EXPECT_EQ(on_file.error().outermost(), "Path is not a directory: " + file.string());
        const auto on_missing = find_yml_files(missing, depth, ExclusionManager(), nullptr, tree.root());
        ASSERT_FALSE(on_missing.has_value());
        EXPECT_EQ(on_missing.error().outermost(), "Path is not a directory: " + missing.string());
    }
}

TEST(FindYmlFiles, FollowsLinksWithoutLoopingOnAnAncestor) {
    TempTree tree;
    tree.file("elsewhere/x.yml");
    tree.file("elsewhere/inner/y.yml");
    tree.file("project/other.yml");
    tree.file("project/models/a.yml");
    // "linked" reaches another directory, "sub/loop" points back at the root, and "up" points at
    // the root's parent. "file_link.yml" points to a file and "dangling.yml" points nowhere.
    tree.symlink("project/models/linked", tree.path("elsewhere"));
    tree.symlink("project/models/sub/loop", tree.path("project/models"));
    tree.symlink("project/models/up", tree.path("project"));
    tree.symlink("project/models/file_link.yml", tree.path("elsewhere/x.yml"));
    tree.symlink("project/models/dangling.yml", tree.path("nowhere.yml"));
    const fs::path root = tree.path("project/models");
    const auto found = find_yml_files(root, SearchDepth::whole_tree, ExclusionManager(), nullptr, tree.root());
    ASSERT_TRUE(found.has_value());
    // Paths go through the links; "up/models" is the root again and is not entered.
    EXPECT_EQ(relative(*found, root),
              sorted({"a.yml", "linked/x.yml", "linked/inner/y.yml", "file_link.yml", "up/other.yml"}));
}

TEST(FindYmlFiles, ExcludedFilesAreReportedOnceAndNotReadForTags) {
    TempTree tree;
    const fs::path root = tree.dir("models");
    tree.file("models/keep.yml", "name: keep\n");
    // This file carries a matching tags list but is already excluded by pattern, so it is reported
    // once, as a file.
    tree.file("models/staging/a/b.yml", "tags = [nightly]\n");
    // The SQL-style tag list matches the configured "NIGHTLY" and is reported with the tag as
    // configured.
    tree.file("models/nightly.yml", "-- {{ config(tags=['Nightly', 'hourly']) }}\n");
    tree.file("models/yaml_form.yml", "tags: [nightly]\n");
    const KiviConfig config = rules(Strings{"staging/*"}, Strings{"NIGHTLY"});
    const ExclusionManager manager = quiet_manager(config);

    Recorder tracker;
    std::optional<platform::Result<std::vector<fs::path>>> found;
    const std::string out =
        captured_stdout([&] { found = find_yml_files(root, SearchDepth::whole_tree, manager, &tracker, tree.root()); });
    // With a tracker, exclusions go only to the tracker, and nothing reaches standard output.
    EXPECT_EQ(out, "");
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ(relative(**found, root), sorted({"keep.yml", "yaml_form.yml"}));
    EXPECT_EQ(sorted(tracker.calls), sorted({"file " + (root / "staging/a/b.yml").string() + " staging/*",
                                             "tag " + (root / "nightly.yml").string() + " NIGHTLY"}));

    // Without a tracker the same files are passed over silently.
    const auto untracked = find_yml_files(root, SearchDepth::whole_tree, manager, nullptr, tree.root());
    ASSERT_TRUE(untracked.has_value());
    EXPECT_EQ(relative(*untracked, root), sorted({"keep.yml", "yaml_form.yml"}));
}

TEST(FindYmlFiles, DbtPropertyFilesAreReportedOnceAndPassedOver) {
    TempTree tree;
    const fs::path root = tree.dir("models");
    tree.file("models/orders.yml", "name: orders\n");
    tree.file("models/schema.yml", "version: 2\nmodels:\n  - name: orders\n");
    tree.file("models/staging/_sources.yml", "version: 2\nsources: []\n");
    tree.file("models/drafts/_exposures.yml", "exposures: []\n");
    tree.file("models/latin1.yml", "version: 2 # caf\xe9\n");
    const ExclusionManager manager = quiet_manager(rules(Strings{"drafts/*"}));

    Recorder tracker;
    const auto found = find_yml_files(root, SearchDepth::whole_tree, manager, &tracker, tree.root());
    ASSERT_TRUE(found.has_value());
    // A file that cannot be read stays, to be reported when it is read as a model.
    EXPECT_EQ(relative(*found, root), sorted({"orders.yml", "latin1.yml"}));
    EXPECT_EQ(sorted(tracker.calls),
              sorted({"dbt " + (root / "schema.yml").string(), "dbt " + (root / "staging/_sources.yml").string(),
                      "file " + (root / "drafts/_exposures.yml").string() + " drafts/*"}));

    Recorder direct;
    // pass_over_dbt_property_file returns true and reports only for a property file. For a model
    // file, an undecodable file or a missing one it returns false and makes no call, as the single
    // recorded call shows.
    EXPECT_TRUE(kivi_cli::model_files::pass_over_dbt_property_file(root / "schema.yml", &direct));
    EXPECT_FALSE(kivi_cli::model_files::pass_over_dbt_property_file(root / "orders.yml", &direct));
    EXPECT_FALSE(kivi_cli::model_files::pass_over_dbt_property_file(root / "latin1.yml", &direct));
    EXPECT_FALSE(kivi_cli::model_files::pass_over_dbt_property_file(root / "missing.yml", &direct));
    EXPECT_EQ(direct.calls, Strings{"dbt " + (root / "schema.yml").string()});
}

TEST(FindYmlFiles, FileThatCannotBeReadForTagsStaysAfterAWarning) {
    TempTree tree;
    const fs::path root = tree.dir("models");
    const fs::path latin1 = tree.file("models/latin1.yml", "name: caf\xe9\n");
    // Tags are configured, so every file is read for the tag check. A file that cannot be decoded
    // prints a warning with its path and reason and is still kept.
    const ExclusionManager manager = quiet_manager(rules(std::nullopt, Strings{"x"}));
    std::optional<platform::Result<std::vector<fs::path>>> found;
    const std::string out =
        captured_stdout([&] { found = find_yml_files(root, SearchDepth::whole_tree, manager, nullptr, tree.root()); });
    EXPECT_EQ(out, "⚠️  Warning: Failed to read file for tag checking: " + latin1.string() +
                       " - stream did not contain valid UTF-8\n");
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ(relative(**found, root), Strings{"latin1.yml"});

    // Without tags nothing is said about it.
    const auto untagged = captured_stdout(
        [&] { found = find_yml_files(root, SearchDepth::whole_tree, ExclusionManager(), nullptr, tree.root()); });
    EXPECT_EQ(untagged, "");
}

TEST(FindYmlFiles, UnreadableDirectoriesAreSkipped) {
    TempTree tree;
    const fs::path root = tree.dir("models");
    tree.file("models/a.yml");
    tree.file("models/locked/b.yml");
    tree.file("models/secret.yml", "tags = [x]\n");
    ::chmod(tree.path("models/locked").c_str(), 0);
    ::chmod(tree.path("models/secret.yml").c_str(), 0);
    const auto seen = test_support::run_unprivileged([&] {
        std::string text;
        const ExclusionManager manager = quiet_manager(rules(std::nullopt, Strings{"x"}));
        const std::string out = captured_stdout([&] {
            const auto found = find_yml_files(root, SearchDepth::whole_tree, manager, nullptr, tree.root());
            for (const auto& p : relative(found.value_or(std::vector<fs::path>{}), root)) text += p + ";";
        });
        const auto flat_locked = find_yml_files(tree.path("models/locked"), SearchDepth::directory_only,
                                                ExclusionManager(), nullptr, tree.root());
        const auto deep_locked = find_yml_files(tree.path("models/locked"), SearchDepth::whole_tree, ExclusionManager(),
                                                nullptr, tree.root());
        // The parts are joined with '|': the files found, the printed output, the directory_only
        // error, and the whole_tree count. The value 99 appears only if the whole-tree walk fails.
        return text + "|" + out + "|" + (flat_locked ? "ok" : flat_locked.error().outermost()) + "|" +
               std::to_string(deep_locked ? deep_locked->size() : 99);
    });
    ASSERT_TRUE(seen.has_value());
    // In a whole-tree walk the locked directory is skipped silently, while the locked file is kept
    // after a tag-read warning. On the locked directory itself, directory_only fails with the OS
    // error, but whole_tree succeeds with no files.
    EXPECT_EQ(*seen, "a.yml;secret.yml;|⚠️  Warning: Failed to read file for tag checking: " +
                         (root / "secret.yml").string() + " - Permission denied (os error 13)\n" +
                         "|Permission denied (os error 13)|0");
}

}  // namespace

}  // namespace unit_model_files_selection_test
