/*
 * Tests the file-system helpers: reading a whole file or its start, atomic writes that replace or
 * only create a file, writability checks, and creating nested folders. Each test uses the FsTest
 * fixture, which fixes the umask at 022 and gives a fresh temporary tree, so expected modes such
 * as 0644 follow from that umask. Cases that depend on permissions run in a child process without
 * privileges through run_unprivileged. Reads that could block or never end run through
 * run_bounded. Failures are compared both by their std::errc code and by the outermost message
 * text.
 */
#include "platform/fs.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <ostream>

#include <gtest/gtest.h>

#include "support/bounded_child.hpp"
#include "support/file_facts.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace unit_platform_fs_test {

namespace {

namespace stdfs = std::filesystem;
namespace fs = platform::fs;
using test_support::file_content;
using test_support::mode_of;

class FsTest : public testing::Test {
protected:
    // Saves the caller's umask and sets 022, so every mode check sees 0666 or 0777 narrowed by
    // exactly 022; TearDown puts the saved value back.
    void SetUp() override { old_umask_ = ::umask(022); }
    void TearDown() override { ::umask(old_umask_); }

    stdfs::path path(const std::string& name) const { return tree_.path(name); }

    // Binary mode writes the bytes exactly as given, and opening the stream truncates any older
    // content at that path.
    static void write_file(const stdfs::path& p, const std::string& text) {
        std::ofstream out(p, std::ios::binary);
        out << text;
    }
    // Lists only the names directly in the folder, so a temporary file left behind by an atomic
    // write shows up as an extra name.
    std::set<std::string> entries(const stdfs::path& folder) const {
        std::set<std::string> names;
        for (const auto& entry : stdfs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }

    test_support::TempTree tree_;
    // A reference into tree_. It is declared after tree_, and members are built in declaration
    // order, so it binds to an already built root.
    const stdfs::path& dir_ = tree_.root();
    // Holds 022 only until SetUp replaces it with the umask that was in force before the test.
    mode_t old_umask_ = 022;
};

// One row for ReadTextFailure: a label used as the test name, a setup that builds the case, and
// the code and outermost message read_text must give.
struct ReadFailure {
    const char* name;
    // Prepares the folder and gives the path to read, relative to it.
    std::function<std::string(const stdfs::path&)> setup;
    std::errc code;
    const char* message;
    // Lets gtest print just the label for this row instead of the struct's raw bytes.
    friend void PrintTo(const ReadFailure& c, std::ostream* os) { *os << c.name; }
};

class ReadTextFailure : public FsTest, public testing::WithParamInterface<ReadFailure> {};

// The setup runs against the fixture root and its returned relative name is joined to that root,
// so each row decides both what exists and which path is read.
TEST_P(ReadTextFailure, NamesTheKindOfFailure) {
    const auto& c = GetParam();
    const auto result = fs::read_text(dir_ / c.setup(dir_));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code(), c.code);
    EXPECT_EQ(result.error().outermost(), c.message);
}

// The last lambda names each instance after its row label, so a failure reads like
// Cases/ReadTextFailure.NamesTheKindOfFailure/Directory.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTextFailure,
    testing::Values(ReadFailure{"Missing", [](const stdfs::path&) { return "absent.yml"; },
                                std::errc::no_such_file_or_directory, "No such file or directory (os error 2)"},
                    ReadFailure{"MissingFolder", [](const stdfs::path&) { return "nowhere/absent.yml"; },
                                std::errc::no_such_file_or_directory, "No such file or directory (os error 2)"},
                    ReadFailure{"Directory",
                                [](const stdfs::path& d) {
                                    // A folder with a file-like name; reading it must fail with
                                    // is_a_directory rather than giving empty text.
                                    stdfs::create_directory(d / "kiv.yml");
                                    return "kiv.yml";
                                },
                                std::errc::is_a_directory, "Is a directory (os error 21)"},
                    ReadFailure{"FileInThePath",
                                [](const stdfs::path& d) {
                                    // A regular file used as a folder inside the path makes the
                                    // lookup fail with not_a_directory.
                                    std::ofstream(d / "plain") << "x";
                                    return "plain/inner.yml";
                                },
                                std::errc::not_a_directory, "Not a directory (os error 20)"},
                    ReadFailure{"InvalidUtf8",
                                [](const stdfs::path& d) {
                                    // Written in binary mode so the byte after "caf" reaches the
                                    // file unchanged; that byte is not valid UTF-8, so the whole
                                    // read fails rather than giving part of the text.
                                    std::ofstream(d / "latin1.yml", std::ios::binary) << "name: caf\xE9\n";
                                    return "latin1.yml";
                                },
                                std::errc::illegal_byte_sequence, "stream did not contain valid UTF-8"}),
    [](const auto& info) { return info.param.name; });

TEST_F(FsTest, ReadTextGivesTheWholeText) {
    // Covers an empty file, multibyte UTF-8 text and a file of about 300 KB ending in a multibyte
    // character, so a read that stopped early would not match.
    const std::string cases[] = {"", "url: https://example.test\napi_key: 数据\n", std::string(300000, 'x') + "é"};
    for (const auto& text : cases) {
        write_file(path("file"), text);
        const auto result = fs::read_text(path("file"));
        ASSERT_TRUE(result.has_value()) << result.error().outermost();
        EXPECT_EQ(*result, text);
    }
}

TEST_F(FsTest, ReadStartFillsTheBufferOrGivesTheWholeShorterFile) {
    char buffer[8];
    for (const std::string text : {"", "name: x", "name: orders\n"}) {
        SCOPED_TRACE(text);
        write_file(path("file"), text);
        const auto read = fs::read_start(path("file"), buffer);
        ASSERT_TRUE(read.has_value()) << read.error().outermost();
        // With the 8-byte buffer: "" gives 0, "name: x" (7 bytes) gives 7, and "name: orders\n"
        // (13 bytes) gives 8, of which only the first 8 bytes are compared.
        const std::size_t expected = std::min(text.size(), sizeof buffer);
        EXPECT_EQ(*read, expected);
        EXPECT_EQ(std::string(buffer, *read), text.substr(0, expected));
    }
    // A missing file is an error, not a read of zero bytes.
    EXPECT_FALSE(fs::read_start(path("missing"), buffer).has_value());
}

TEST_F(FsTest, ReadTextReportsAnUnreadableFile) {
    write_file(path("secret"), "x");
    // The file is 0600 and owned by the test's user, so only the unprivileged child is refused.
    stdfs::permissions(path("secret"), stdfs::perms(0600));
    const stdfs::path file = path("secret");
    // The outcome is flattened into one string so it can come back from the child, with the error
    // code compared as a number.
    const auto seen = test_support::run_unprivileged([&] {
        const auto result = fs::read_text(file);
        if (!result) return result.error().outermost() + " / " + std::to_string(result.error().code().value());
        return std::string("read");
    });
    EXPECT_EQ(seen, "Permission denied (os error 13) / " + std::to_string(EACCES));
}

// A FIFO would block the open and a device would be read without end: each is
// refused at once, also behind a link (in a bounded child, so that a hang or
// an endless read fails the test rather than stopping it).
TEST_F(FsTest, ReadTextRefusesWhatIsNotARegularFile) {
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
    stdfs::create_symlink("fifo", path("link-to-fifo"));
    stdfs::create_symlink("/dev/zero", path("link-to-zero"));
    // /dev/null is tried directly as well as behind links, so the refusal depends on the kind of
    // file and not on the path being a link.
    for (const stdfs::path& file :
         {path("fifo"), path("link-to-fifo"), path("link-to-zero"), stdfs::path("/dev/null")}) {
        const auto seen = test_support::run_bounded([&] {
            const auto result = fs::read_text(file);
            if (!result) return result.error().outermost() + " / " + std::to_string(result.error().code().value());
            return "read " + std::to_string(result->size()) + " bytes";
        });
        // Every refusal carries EINVAL as its code, together with the fixed message.
        EXPECT_EQ(seen, "not a regular file / " + std::to_string(EINVAL)) << file;
    }
    write_file(path("model.yml"), "name: x\n");
    stdfs::create_symlink("model.yml", path("link-to-model"));
    // A link to a regular file is followed and read as usual, so the refusals above are not just a
    // refusal of links.
    EXPECT_EQ(fs::read_text(path("link-to-model")), "name: x\n");
}

// A file that gives less than its size (as one shrinking while it is read
// does) is a read error, not a shorter text. Files of the kernel's sysfs
// report a size of a page and hold a few bytes.
TEST_F(FsTest, ReadTextOfAFileShorterThanItsSizeFails) {
    const stdfs::path file = "/sys/kernel/mm/transparent_hugepage/enabled";
    struct stat st;
    // Runs only where this file exists, is regular and reports at least 100 bytes; anywhere else
    // the test is skipped rather than failed.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 100) {
        GTEST_SKIP() << "no sysfs file that reports more than it holds";
    }
    const auto result = fs::read_text(file);
    ASSERT_FALSE(result);
    // The shortfall gets its own message and io_error, not an os error text.
    EXPECT_EQ(result.error().outermost(), "the file shrank while it was read");
    EXPECT_EQ(result.error().code(), std::errc::io_error);
}

TEST_F(FsTest, WriteAtomicCreatesTheFileWithTheMode) {
    // An explicit 0600 comes out exactly as asked, since a umask of 022 removes no bits from it.
    ASSERT_TRUE(fs::write_atomic(path("credentials.yml"), "url: x\n", 0600));
    EXPECT_EQ(file_content(path("credentials.yml")), "url: x\n");
    EXPECT_EQ(mode_of(path("credentials.yml")), 0600u);

    ASSERT_TRUE(fs::write_atomic(path("kiv.yml"), "a: 1\n"));
    EXPECT_EQ(mode_of(path("kiv.yml")), 0644u);  // 0666 less the umask
    // Only the two targets remain, so the temporary files used for the writes are gone.
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"credentials.yml", "kiv.yml"}));
}

TEST_F(FsTest, WriteAtomicWithoutSyncingWritesTheSame) {
    // The old text is longer than the new, so a write that did not truncate would leave old bytes
    // at the end.
    write_file(path("model.yml"), "old text, longer than the new\n");
    // Even without syncing, the new file is complete, and 0666 becomes 0644 under the umask.
    ASSERT_TRUE(fs::write_atomic(path("model.yml"), "name: x\n", 0666, fs::Durability::unsynced));
    EXPECT_EQ(file_content(path("model.yml")), "name: x\n");
    EXPECT_EQ(mode_of(path("model.yml")), 0644u);
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"model.yml"}));
}

TEST_F(FsTest, WriteAtomicReplacesTheWholeFileAndItsMode) {
    write_file(path("credentials.yml"), "a much longer old text than the new one\n");
    stdfs::permissions(path("credentials.yml"), stdfs::perms(0644));
    // The old file is 0644 and the call asks for 0600, so the replacement takes the narrower mode
    // that was asked for.
    ASSERT_TRUE(fs::write_atomic(path("credentials.yml"), "new\n", 0600));
    EXPECT_EQ(file_content(path("credentials.yml")), "new\n");
    EXPECT_EQ(mode_of(path("credentials.yml")), 0600u);
    EXPECT_EQ(entries(dir_), std::set<std::string>{"credentials.yml"});
}

TEST_F(FsTest, WriteAtomicNeverWidensTheModeOfAReplacedFile) {
    struct Case {
        unsigned old_mode;
        mode_t asked;
        unsigned result;
    };
    // The three rows match the asked mode, less the umask, intersected with the old mode: 0666 &
    // 0600 = 0600, 0666 & 0644 = 0644, and 0600 & 0640 = 0600.
    const std::vector<Case> cases = {
        {0600, 0666, 0600},  // a private model file stays private
        {0644, 0666, 0644},
        {0640, 0600, 0600},  // the caller's mode still narrows it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.old_mode);
        write_file(path("model.yml"), "old\n");
        stdfs::permissions(path("model.yml"), stdfs::perms(c.old_mode));
        ASSERT_TRUE(fs::write_atomic(path("model.yml"), "new\n", c.asked));
        EXPECT_EQ(file_content(path("model.yml")), "new\n");
        EXPECT_EQ(mode_of(path("model.yml")), c.result);
    }
}

TEST_F(FsTest, WriteAtomicWritesThroughASymbolicLink) {
    write_file(path("real.yml"), "old\n");
    stdfs::create_symlink("real.yml", path("link.yml"));
    ASSERT_TRUE(fs::write_atomic(path("link.yml"), "new\n"));
    // The link must still be a link afterwards; a write that put a regular file at the link's path
    // would fail this check.
    EXPECT_TRUE(stdfs::is_symlink(path("link.yml")));
    EXPECT_EQ(file_content(path("real.yml")), "new\n");
}

// The temporary file beside the target has a longer name than the target;
// names up to the longest a folder may hold are written all the same.
TEST_F(FsTest, AtomicWritesTakeNamesUpToTheLongestAFolderHolds) {
    struct Case {
        const char* label;
        std::string name;
    };
    std::string chinese;
    while (chinese.size() + 3 <= 255) chinese += "数";  // 85 characters of three bytes
    // Names run from short up to the 255-byte limit, once in one-byte and once in three-byte
    // characters, because the limit counts bytes: 251 'o's plus ".yml" is 255, and 85 characters
    // of three bytes are also 255.
    const std::vector<Case> cases = {
        {"short", "orders.yml"},
        {"240 bytes", std::string(236, 'o') + ".yml"},
        {"255 bytes", std::string(251, 'o') + ".yml"},
        {"255 bytes of three-byte characters", chinese},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const stdfs::path file = path(c.name);
        const auto created = fs::write_new_atomic(file, "new\n");
        ASSERT_TRUE(created) << created.error().outermost();
        const auto replaced = fs::write_atomic(file, "replaced\n");
        ASSERT_TRUE(replaced) << replaced.error().outermost();
        EXPECT_EQ(file_content(file), "replaced\n");
        // Only the target remains after both writes, so neither call left its longer temporary
        // name behind.
        EXPECT_EQ(entries(dir_), std::set<std::string>{c.name});
        // Removed so that the next row starts from an empty folder.
        stdfs::remove(file);
    }
}

TEST_F(FsTest, WriteNewAtomicCreatesTheFileWithTheMode) {
    // Unsynced durability is allowed here as well; the file must still be complete and get 0644.
    ASSERT_TRUE(fs::write_new_atomic(path("model.yml"), "name: x\n", 0666, fs::Durability::unsynced));
    EXPECT_EQ(file_content(path("model.yml")), "name: x\n");
    EXPECT_EQ(mode_of(path("model.yml")), 0644u);  // 0666 less the umask
    // An empty text still creates the file, and 0600 is kept exactly.
    ASSERT_TRUE(fs::write_new_atomic(path("private.yml"), "", 0600));
    EXPECT_EQ(file_content(path("private.yml")), "");
    EXPECT_EQ(mode_of(path("private.yml")), 0600u);
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"model.yml", "private.yml"}));
}

// Whatever stands at the path stays as it is, and no temporary file is left.
TEST_F(FsTest, WriteNewAtomicReplacesNothing) {
    write_file(path("model.yml"), "old\n");
    stdfs::create_symlink("nowhere.yml", path("dangling.yml"));
    stdfs::create_directory(path("folder.yml"));
    for (const char* name : {"model.yml", "dangling.yml", "folder.yml"}) {
        SCOPED_TRACE(name);
        // Every kind of entry is refused with file_exists; the dangling link counts as present
        // even though its target does not exist.
        const auto written = fs::write_new_atomic(path(name), "new\n", 0666, fs::Durability::unsynced);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().code(), std::errc::file_exists);
        EXPECT_EQ(written.error().outermost(), "File exists (os error 17)");
    }
    EXPECT_EQ(file_content(path("model.yml")), "old\n");
    EXPECT_TRUE(stdfs::is_symlink(path("dangling.yml")));
    // The dangling link was not followed, since nothing was created at its target.
    EXPECT_FALSE(stdfs::exists(path("nowhere.yml")));
    EXPECT_EQ(entries(dir_), (std::set<std::string>{"model.yml", "dangling.yml", "folder.yml"}));
}

// Something is at a path when a write there would meet it, a dangling link included.
TEST_F(FsTest, SomethingAtSeesEveryKindOfEntryButNoneAtAll) {
    write_file(path("model.yml"), "old\n");
    stdfs::create_symlink("nowhere.yml", path("dangling.yml"));
    stdfs::create_directory(path("folder.yml"));
    for (const char* name : {"model.yml", "dangling.yml", "folder.yml"}) {
        EXPECT_TRUE(fs::something_at(path(name))) << name;
    }
    // A missing name and a name inside a missing folder both count as nothing, not as something to
    // report.
    EXPECT_FALSE(fs::something_at(path("nowhere.yml")));
    EXPECT_FALSE(fs::something_at(path("missing/model.yml")));
}

TEST_F(FsTest, WriteNewAtomicInAMissingFolderFails) {
    const auto written = fs::write_new_atomic(path("nowhere") / "model.yml", "x");
    ASSERT_FALSE(written);
    // The missing parent folder is reported as no_such_file_or_directory and is not created.
    EXPECT_EQ(written.error().code(), std::errc::no_such_file_or_directory);
}

TEST_F(FsTest, WriteAtomicToABareFileNameWritesInTheWorkingDirectory) {
    {
        test_support::CurrentDir inside(dir_);
        // The bare name has no folder part, so it resolves against the working directory, which
        // CurrentDir set to the tree root for this block.
        const auto written = fs::write_atomic("kiv.yml", "x: 1\n");
        ASSERT_TRUE(written) << written.error().outermost();
    }
    EXPECT_EQ(file_content(path("kiv.yml")), "x: 1\n");
}

TEST_F(FsTest, WriteAtomicOverADirectoryFailsAndLeavesNoTrace) {
    stdfs::create_directory(path("kiv.yml"));
    // A file inside the folder shows whether the folder was replaced or emptied.
    write_file(path("kiv.yml") / "inside", "kept");
    const auto written = fs::write_atomic(path("kiv.yml"), "x: 1\n");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code(), std::errc::is_a_directory);
    EXPECT_EQ(written.error().outermost(), "Is a directory (os error 21)");
    EXPECT_EQ(file_content(path("kiv.yml") / "inside"), "kept");
    // No temporary file is left beside the folder after the failure.
    EXPECT_EQ(entries(dir_), std::set<std::string>{"kiv.yml"});
}

TEST_F(FsTest, WriteAtomicInAMissingFolderFails) {
    const auto written = fs::write_atomic(path("nowhere") / "kiv.yml", "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code(), std::errc::no_such_file_or_directory);
}

TEST_F(FsTest, WriteAtomicInAReadOnlyFolderKeepsTheOldFile) {
    stdfs::create_directory(path("locked"));
    write_file(path("locked") / "credentials.yml", "old\n");
    // 0555 takes away write permission on the folder, so an unprivileged user can create no
    // temporary file there and rename nothing in it.
    stdfs::permissions(path("locked"), stdfs::perms(0555));
    const stdfs::path file = path("locked") / "credentials.yml";
    const auto seen = test_support::run_unprivileged([&] {
        const auto written = fs::write_atomic(file, "new\n", 0600);
        return written ? std::string("written") : written.error().outermost();
    });
    // Write permission is restored before the checks, so the tree does not stay locked after the
    // test.
    stdfs::permissions(path("locked"), stdfs::perms(0755));
    EXPECT_EQ(seen, "Permission denied (os error 13)");
    EXPECT_EQ(file_content(file), "old\n");
    EXPECT_EQ(entries(path("locked")), std::set<std::string>{"credentials.yml"});
}

// The rename would need only the folder's permission; a file the user may
// not write to stays as it is, also when reached through a link.
TEST_F(FsTest, WriteAtomicLeavesAFileTheUserMayNotWriteAlone) {
    const stdfs::path folder = tree_.dir("shared");
    // The folder is open to everyone so that the unprivileged child can create its own files and
    // links in it.
    stdfs::permissions(folder, stdfs::perms(0777));
    const stdfs::path others = folder / "others.yml";  // the test's user's, not the user's below
    write_file(others, "theirs\n");
    const stdfs::path own = folder / "own.yml";
    const stdfs::path link = folder / "link.yml";
    const auto seen = test_support::run_unprivileged([&] {
        // The child makes a file of its own, makes it read-only and links to it, next to
        // others.yml, which belongs to the test's user.
        std::ofstream(own) << "mine\n";
        ::chmod(own.c_str(), 0444);
        ::symlink("own.yml", link.c_str());
        std::string text;
        // All three targets must be refused with EACCES, even though the folder itself would allow
        // a rename over each of them.
        for (const stdfs::path& target : {own, link, others}) {
            const auto written = fs::write_atomic(target, "new\n");
            text += target.filename().string() + ": " +
                    (written ? std::string("written")
                             : written.error().outermost() + " / " + std::to_string(written.error().code().value())) +
                    "\n";
        }
        return text;
    });
    // run_unprivileged gives no value when privileges cannot be dropped, and the test is then
    // skipped rather than failed.
    if (!seen) GTEST_SKIP() << "cannot drop privileges";
    const std::string refused = "Permission denied (os error 13) / " + std::to_string(EACCES) + "\n";
    EXPECT_EQ(*seen, "own.yml: " + refused + "link.yml: " + refused + "others.yml: " + refused);
    EXPECT_EQ(file_content(own), "mine\n");
    // The mode is still 0444, so the file was not swapped for a new one with another mode.
    EXPECT_EQ(mode_of(own), 0444u);
    EXPECT_EQ(file_content(others), "theirs\n");
    EXPECT_EQ(entries(folder), (std::set<std::string>{"link.yml", "others.yml", "own.yml"}));
}

TEST_F(FsTest, WriteAtomicThatFailsWhileWritingKeepsTheOldFile) {
    const stdfs::path folder = tree_.dir("open");
    stdfs::permissions(folder, stdfs::perms(0777));
    const stdfs::path file = folder / "kiv.yml";
    write_file(file, "old contents\n");
    // The user below may write to the file, so that the write is tried.
    stdfs::permissions(file, stdfs::perms(0666));
    // A file-size limit makes the write itself fail part way (in a child
    // process, so that the limit stays there).
    const auto seen = test_support::run_unprivileged([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, going past the 16-byte limit makes the write of 4096 bytes fail
        // with EFBIG instead of ending the child.
        const rlimit limit{16, 16};
        // If the limit cannot be set, the child reports "no limit", which does not match the
        // expected text below.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        const auto written = fs::write_atomic(file, std::string(4096, 'n'));
        return written ? std::string("written") : written.error().outermost();
    });
    EXPECT_EQ(seen, "File too large (os error 27)");
    // The old text stays and no temporary file is left in the folder.
    EXPECT_EQ(file_content(file), "old contents\n");
    EXPECT_EQ(entries(folder), std::set<std::string>{"kiv.yml"});
}

// Each case a path to check and what the check gives for it, as a user to
// whom permissions apply.
TEST_F(FsTest, CheckWritableTellsWhyAWriteWouldFail) {
    struct Case {
        const char* path;
        std::string outcome;
    };
    // The rows cover new names, an existing file and a link to it, a missing parent and a file
    // used as a parent, a locked folder, read-only targets reached directly and through a link,
    // folders, and special files; each outcome is the outermost message.
    const std::vector<Case> cases = {
        {"open/new.yml", "writable"},
        {"open/own.yml", "writable"},
        {"open/link.yml", "writable"},
        {"new.yml", "writable"},
        {"nowhere/kiv.yml", "No such file or directory (os error 2)"},
        {"plain/kiv.yml", "Not a directory (os error 20)"},
        {"locked/kiv.yml", "Permission denied (os error 13)"},
        {"open/read_only.yml", "Permission denied (os error 13)"},
        {"open/read_only_link.yml", "Permission denied (os error 13)"},
        {"open/folder.yml", "Is a directory (os error 21)"},
        {"open/folder_link.yml", "Is a directory (os error 21)"},
        {"open/fifo.yml", "not a regular file"},
        {"open/device_link.yml", "not a regular file"},
    };
    const stdfs::path open = tree_.dir("open");
    stdfs::permissions(open, stdfs::perms(0777));
    write_file(open / "own.yml", "x");
    stdfs::permissions(open / "own.yml", stdfs::perms(0666));
    write_file(open / "read_only.yml", "x");
    stdfs::permissions(open / "read_only.yml", stdfs::perms(0444));
    stdfs::create_symlink("own.yml", open / "link.yml");
    stdfs::create_symlink("read_only.yml", open / "read_only_link.yml");
    stdfs::create_directory(open / "folder.yml");
    // perms::all makes the folder fully writable, so only its kind can make the check fail, not
    // its permissions.
    stdfs::permissions(open / "folder.yml", stdfs::perms::all);
    stdfs::create_symlink("folder.yml", open / "folder_link.yml");
    // Never opened: a FIFO that nobody writes to would block an open for reading.
    ASSERT_EQ(::mkfifo((open / "fifo.yml").c_str(), 0666), 0);
    // A link to /dev/null stands for a device target, which must count as not a regular file.
    stdfs::create_symlink("/dev/null", open / "device_link.yml");
    write_file(path("plain"), "x");
    // locked is 0555 while the tree root is 0777, so the child may create new.yml at the root but
    // nothing inside locked.
    stdfs::permissions(tree_.dir("locked"), stdfs::perms(0555));
    stdfs::permissions(dir_, stdfs::perms(0777));
    const auto seen = test_support::run_unprivileged([&] {
        std::string text;
        for (const Case& c : cases) {
            const auto checked = fs::check_writable(path(c.path));
            text +=
                std::string(c.path) + ": " + (checked ? std::string("writable") : checked.error().outermost()) + "\n";
        }
        return text;
    });
    if (!seen) GTEST_SKIP() << "cannot drop privileges";
    std::string expected;
    // The expected text is built from the same rows in the same order, so a single comparison
    // covers them all and a mismatch shows every line.
    for (const Case& c : cases) expected += std::string(c.path) + ": " + c.outcome + "\n";
    EXPECT_EQ(*seen, expected);
}

TEST_F(FsTest, CreateDirAllCreatesEveryMissingFolderWithTheMode) {
    // Each folder created along the way gets 0700, not just the last one; 0700 passes the 022
    // umask unchanged.
    ASSERT_TRUE(fs::create_dir_all(path("home/user/.kivi"), 0700));
    EXPECT_EQ(mode_of(path("home")), 0700u);
    EXPECT_EQ(mode_of(path("home/user/.kivi")), 0700u);
}

TEST_F(FsTest, CreateDirAllLeavesExistingFoldersAsTheyAre) {
    stdfs::create_directory(path("home"));
    stdfs::permissions(path("home"), stdfs::perms(0751));
    // A trailing slash and a second call on a path that already exists both succeed, and the
    // existing home keeps its 0751.
    ASSERT_TRUE(fs::create_dir_all(path("home/.kivi/"), 0700));
    ASSERT_TRUE(fs::create_dir_all(path("home/.kivi"), 0700));
    EXPECT_EQ(mode_of(path("home")), 0751u);
    EXPECT_EQ(mode_of(path("home/.kivi")), 0700u);
}

TEST_F(FsTest, CreateDirAllFailsOnAFile) {
    write_file(path(".kivi"), "not a folder");
    auto made = fs::create_dir_all(path(".kivi"), 0700);
    ASSERT_FALSE(made);
    // A file standing where the folder should be gives File exists, and a path going through that
    // file gives not_a_directory.
    EXPECT_EQ(made.error().outermost(), "File exists (os error 17)");
    made = fs::create_dir_all(path(".kivi/inner"), 0700);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().code(), std::errc::not_a_directory);
}

}  // namespace

}  // namespace unit_platform_fs_test
