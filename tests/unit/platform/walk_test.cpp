/*
 * Exercises the directory walker: walk_tree passes every entry below a root to a visitor and sends
 * problems to an optional error sink, list_directory gives one directory's own entries, and
 * inspect describes a single path after following links. Each test builds a throwaway tree with
 * TempTree, collects what the walker reports into a Walked through the walk helper, and compares
 * paths relative to the root. The cases cover plain nesting, links to files and directories, links
 * back to an ancestor or to each other, dangling links, a very deep tree and unreadable
 * directories.
 */
#include "platform/walk.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace unit_platform_walk_test {

namespace {

namespace fs = std::filesystem;
using platform::walk::Entry;
using platform::walk::EntryType;
using test_support::TempTree;

// Everything one walk reported: the entries in the order the visitor received them, and the
// outermost text of each error, also in order.
struct Walked {
    std::vector<Entry> entries;
    std::vector<std::string> errors;

    // Paths relative to root, in visiting order.
    std::vector<std::string> paths(const fs::path& root) const {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.path.lexically_relative(root).string());
        return out;
    }
    // Linear search by exact path, so callers pass tree.path(...) rather than a relative text;
    // null when the walk never visited that path.
    const Entry* find(const fs::path& path) const {
        for (const auto& e : entries) {
            if (e.path == path) return &e;
        }
        return nullptr;
    }
};

// Runs walk_tree with a visitor that copies each entry and a sink that keeps Error::outermost, the
// full message such as "Failed to read directory <path>: No such file or directory".
Walked walk(const fs::path& root) {
    Walked out;
    platform::walk::walk_tree(
        root, [&](const Entry& e) { out.entries.push_back(e); },
        [&](const platform::Error& e) { out.errors.push_back(e.outermost()); });
    return out;
}

// Takes its argument by value and returns it sorted, so tests can compare sets of paths without
// depending on sibling order, which these tests leave open.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Position of item in v, or v.size() when item is absent.
std::size_t index_of(const std::vector<std::string>& v, const std::string& item) {
    return static_cast<std::size_t>(std::find(v.begin(), v.end(), item) - v.begin());
}

TEST(WalkTree, VisitsEveryEntryBelowTheRootDepthFirst) {
    TempTree tree;
    tree.file("a/x.yml");
    tree.file("a/b/y.yml");
    tree.file("a/b/c/z.yml");
    tree.file("top.yml");
    tree.dir("empty");

    const Walked got = walk(tree.root());
    const auto paths = got.paths(tree.root());
    // empty is an entry although it has no contents, and the root itself is not among the entries.
    EXPECT_EQ(sorted(paths), sorted({"a", "a/x.yml", "a/b", "a/b/y.yml", "a/b/c", "a/b/c/z.yml", "top.yml", "empty"}));
    EXPECT_TRUE(got.errors.empty());
    // A directory comes before its contents, and its subtree is not interleaved with its siblings' contents.
    EXPECT_LT(index_of(paths, "a"), index_of(paths, "a/b"));
    EXPECT_LT(index_of(paths, "a/b"), index_of(paths, "a/b/c/z.yml"));
    const auto a = index_of(paths, "a");
    for (const std::string inside : {"a/x.yml", "a/b", "a/b/y.yml", "a/b/c", "a/b/c/z.yml"}) {
        // Unsigned subtraction: the five entries under a must fall within five places after a, and
        // one listed before a would wrap to a huge value and fail too.
        EXPECT_LE(index_of(paths, inside) - a, 5u) << inside;
    }
    // Types come from the file system, and is_symlink is false for a plain file.
    EXPECT_EQ(got.find(tree.path("a/b"))->type, EntryType::directory);
    EXPECT_EQ(got.find(tree.path("top.yml"))->type, EntryType::file);
    EXPECT_FALSE(got.find(tree.path("top.yml"))->is_symlink);
}

TEST(WalkTree, FollowsLinksToDirectoriesAndFilesElsewhere) {
    TempTree tree;
    tree.file("elsewhere/sub/m.yml");
    tree.file("elsewhere/n.yml");
    tree.file("proj/own.yml");
    // Both targets are absolute paths outside proj, so elsewhere is reached only through these
    // links.
    tree.symlink("proj/link", tree.path("elsewhere"));
    tree.symlink("proj/file_link.yml", tree.path("elsewhere/n.yml"));

    // Entries under a followed link keep the link's path, link/sub rather than elsewhere/sub.
    const Walked got = walk(tree.path("proj"));
    EXPECT_EQ(sorted(got.paths(tree.path("proj"))),
              sorted({"own.yml", "link", "link/sub", "link/sub/m.yml", "link/n.yml", "file_link.yml"}));
    const Entry* link = got.find(tree.path("proj/link"));
    ASSERT_NE(link, nullptr);
    // A link is reported with its target's type and with is_symlink set, for directories and files
    // alike.
    EXPECT_EQ(link->type, EntryType::directory);
    EXPECT_TRUE(link->is_symlink);
    const Entry* file_link = got.find(tree.path("proj/file_link.yml"));
    ASSERT_NE(file_link, nullptr);
    EXPECT_EQ(file_link->type, EntryType::file);
    EXPECT_TRUE(file_link->is_symlink);
    EXPECT_TRUE(got.errors.empty());
}

TEST(WalkTree, LinkToAnAncestorIsReportedNotFollowed) {
    TempTree tree;
    tree.file("proj/a/b/m.yml");
    tree.symlink("proj/a/b/to_root", tree.path("proj"));
    tree.symlink("proj/a/b/to_parent", "..");
    tree.symlink("proj/a/b/to_self", ".");
    // A link to a directory that is not an ancestor is followed, even when it is visited elsewhere too.
    tree.symlink("proj/sibling_link", tree.path("proj/a/b"));

    const Walked got = walk(tree.path("proj"));
    // Six loop errors, traced: under a/b, to_root, to_parent and to_self lead to proj, proj/a and
    // proj/a/b, all on the current path, giving three; under sibling_link, to_root and to_self
    // lead to proj and to the directory sibling_link stands for, giving two; inside
    // sibling_link/to_parent, b is again that directory, giving the sixth.
    EXPECT_EQ(sorted(got.paths(tree.path("proj"))),
              sorted({"a", "a/b", "a/b/m.yml", "sibling_link", "sibling_link/m.yml", "sibling_link/to_parent"}));
    // Through sibling_link, to_parent leads to proj/a, which is not on that path: it is walked, and its b
    // is the directory sibling_link stands for.
    ASSERT_EQ(got.errors.size(), 6u) << ::testing::PrintToString(got.errors);
    // Every one of the six is a loop report, none a read failure.
    for (const auto& error : got.errors) EXPECT_NE(error.find("File system loop found"), std::string::npos) << error;
}

TEST(WalkTree, DanglingAndLoopingLinksAreReportedAndSkipped) {
    TempTree tree;
    tree.file("proj/ok.yml");
    // missing.yml is never created, so this link dangles; loop1 and loop2 point at each other.
    tree.symlink("proj/dangling.yml", tree.path("missing.yml"));
    tree.symlink("proj/loop1", tree.path("proj/loop2"));
    tree.symlink("proj/loop2", tree.path("proj/loop1"));

    const Walked got = walk(tree.path("proj"));
    // None of the three broken links becomes an entry; with one entry left, the comparison needs
    // no sorting.
    EXPECT_EQ(got.paths(tree.path("proj")), std::vector<std::string>{"ok.yml"});
    ASSERT_EQ(got.errors.size(), 3u);
    // Each message ends with the operating system's text: ENOENT for the dangling link and ELOOP
    // for each link of the looping pair.
    EXPECT_EQ(sorted(got.errors),
              sorted({"Failed to read " + tree.path("proj/dangling.yml").string() + ": No such file or directory",
                      "Failed to read " + tree.path("proj/loop1").string() + ": Too many levels of symbolic links",
                      "Failed to read " + tree.path("proj/loop2").string() + ": Too many levels of symbolic links"}));
}

TEST(WalkTree, MissingOrNonDirectoryRootGivesNoEntries) {
    TempTree tree;
    tree.file("file.yml");
    // A missing path and a regular file both fail to open as a directory, and each is reported
    // once.
    for (const fs::path& root : {tree.path("missing"), tree.path("file.yml")}) {
        const Walked got = walk(root);
        EXPECT_TRUE(got.entries.empty()) << root;
        ASSERT_EQ(got.errors.size(), 1u) << root;
        // rfind at position 0 is a prefix test: the message must start with the root's path,
        // followed by the system's text, which differs between the two roots.
        EXPECT_EQ(got.errors[0].rfind("Failed to read directory " + root.string() + ": ", 0), 0u) << got.errors[0];
    }
    // Without an error sink the walk is silent.
    platform::walk::walk_tree(tree.path("missing"), [](const Entry&) { FAIL(); });
}

TEST(WalkTree, HasNoDepthLimit) {
    TempTree tree;
    std::string deep;
    // Three hundred nested d directories.
    for (int i = 0; i < 300; ++i) deep += "d/";
    tree.file(deep + "bottom.yml");
    const Walked got = walk(tree.root());
    // 300 directories plus the one file; the file comes last because it sits below every
    // directory.
    EXPECT_EQ(got.entries.size(), 301u);
    EXPECT_EQ(got.entries.back().path, tree.path(deep + "bottom.yml"));
}

TEST(WalkPermissions, UnreadableDirectoriesAreReportedAndSkipped) {
    TempTree tree;
    tree.file("proj/a.yml");
    tree.file("proj/locked/hidden.yml");
    tree.file("proj/z/b.yml");
    tree.file("closed/x.yml");
    ::chmod(tree.path("proj/locked").c_str(), 0);
    ::chmod(tree.path("closed").c_str(), 0);

    // The result is empty when the process cannot switch to an unprivileged user, and then the
    // test is skipped.
    const auto text = test_support::run_unprivileged([&] {
        std::string out;
        const auto visit = [&](const Entry& e) {
            out += "entry " + e.path.lexically_relative(tree.root()).string() + "\n";
        };
        const auto report = [&](const platform::Error& e) { out += "error " + e.outermost() + "\n"; };
        platform::walk::walk_tree(tree.path("proj"), visit, report);
        // closed is unreadable as a root: it is reported and gives no entries at all.
        platform::walk::walk_tree(tree.path("closed"), visit, report);
        return out;
    });
    if (!text) GTEST_SKIP() << "cannot run the walk as an unprivileged user";
    // The locked directory is an entry of its own, but nothing inside it is.
    EXPECT_NE(text->find("entry proj/locked\n"), std::string::npos) << *text;
    EXPECT_EQ(text->find("hidden.yml"), std::string::npos) << *text;
    // Siblings before and after the locked directory are still walked.
    EXPECT_NE(text->find("entry proj/a.yml\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("entry proj/z/b.yml\n"), std::string::npos) << *text;
    EXPECT_NE(
        text->find("error Failed to read directory " + tree.path("proj/locked").string() + ": Permission denied\n"),
        std::string::npos)
        << *text;
    EXPECT_NE(text->find("error Failed to read directory " + tree.path("closed").string() + ": Permission denied\n"),
              std::string::npos)
        << *text;
    EXPECT_EQ(text->find("entry closed"), std::string::npos) << *text;
}

TEST(ListDirectory, GivesTheDirectorysOwnEntriesOnly) {
    TempTree tree;
    tree.file("d/a.yml");
    tree.file("d/sub/b.yml");
    // dir.yml is a directory despite its name; types come from the file system, not the extension.
    tree.dir("d/dir.yml");
    tree.symlink("d/link.yml", tree.path("d/a.yml"));
    // One link to a file in the same directory and one to a path that does not exist.
    tree.symlink("d/dangling.yml", tree.path("nothing"));

    std::vector<std::string> errors;
    const auto entries = platform::walk::list_directory(
        tree.path("d"), [&](const platform::Error& e) { errors.push_back(e.outermost()); });
    ASSERT_TRUE(entries);
    std::map<std::string, EntryType> types;
    // Keyed by file name, so the map ignores listing order.
    for (const auto& e : *entries) types[e.path.filename().string()] = e.type;
    EXPECT_EQ(types, (std::map<std::string, EntryType>{{"a.yml", EntryType::file},
                                                       {"sub", EntryType::directory},
                                                       {"dir.yml", EntryType::directory},
                                                       {"link.yml", EntryType::file}}));
    // Entries carry the full path joined to the listed directory, not bare names.
    EXPECT_EQ(entries->front().path.parent_path(), tree.path("d"));
    // The single error goes with dangling.yml, the only name missing from the map, and the listing
    // itself still succeeds.
    EXPECT_EQ(errors.size(), 1u);
}

TEST(ListDirectory, FailsWithTheOperatingSystemText) {
    TempTree tree;
    // Without a sink the failure is the return value: root() is the system's text alone and
    // outermost() adds the context.
    const auto missing = platform::walk::list_directory(tree.path("missing"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().root(), "No such file or directory");
    EXPECT_EQ(missing.error().outermost(),
              "Failed to read directory " + tree.path("missing").string() + ": No such file or directory");
}

TEST(Inspect, FollowsLinks) {
    TempTree tree;
    tree.dir("d");
    tree.symlink("l", tree.path("d"));
    tree.symlink("broken", tree.path("none"));
    const auto link = platform::walk::inspect(tree.path("l"));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->type, EntryType::directory);
    EXPECT_TRUE(link->is_symlink);
    // The link's id equals its target's, so identity is that of what the link resolves to.
    EXPECT_EQ(link->id, platform::walk::inspect(tree.path("d"))->id);
    // A dangling link gives an error result rather than an entry.
    EXPECT_FALSE(platform::walk::inspect(tree.path("broken")));
}

}  // namespace

}  // namespace unit_platform_walk_test
