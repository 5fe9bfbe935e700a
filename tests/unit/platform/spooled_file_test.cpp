/*
 * Tests SpooledFile, which keeps appended bytes in memory up to a limit given at construction and
 * then moves them to a temporary file in TMPDIR. read_at reads back from any offset in either
 * state. The fixture points TMPDIR at a fresh directory, so a test can check what was left there.
 * The last two tests cover a missing TMPDIR and a file that cannot grow, where the bytes stay in
 * memory or return to it.
 */
#include "platform/spooled_file.hpp"

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace unit_platform_spooled_file_test {

namespace {

namespace stdfs = std::filesystem;
using platform::SpooledFile;

// Everything in the spool, read back in pieces of `piece` bytes.
std::string read_back(const SpooledFile& spool, std::size_t piece) {
    std::string all;
    std::vector<char> buffer(piece);
    for (;;) {
        // read_at fills up to the buffer's size from the offset and returns the count; 0 marks the
        // end.
        auto got = spool.read_at(all.size(), buffer);
        if (!got) return "read failed: " + got.error().outermost();
        if (*got == 0) return all;
        all.append(buffer.data(), *got);
    }
}

// The bytes "0123456789abcdef..." over and over, `size` of them.
std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    // Byte i is character i mod 36, so a misplaced byte or a shifted read shows as a mismatch.
    for (std::size_t i = 0; i < size; ++i) text[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[i % 36];
    return text;
}

class SpooledFileTest : public testing::Test {
protected:
    void SetUp() override { env_.set("TMPDIR", tmp_.string()); }

    test_support::TempTree tree_;
    // tree_ is declared before tmp_, so it exists when tmp_'s initializer makes "tmp" inside it.
    const stdfs::path tmp_ = tree_.dir("tmp");
    kivi_test::ScopedEnv env_;
};

TEST_F(SpooledFileTest, GivesBackWhatWasWrittenFromAnyOffset) {
    struct Case {
        std::size_t memory_limit;
        std::vector<std::size_t> appends;
        bool spilled;
    };
    // Reaching the limit exactly (64 of 64) already spills, and a limit of 1 spills on the first
    // byte; the zero-length append must change nothing.
    const std::vector<Case> cases = {
        {64, {}, false},         {64, {10, 20}, false}, {64, {64}, true}, {16, {5, 40, 1, 0, 100, 3}, true},
        {1, {1, 1, 1, 7}, true},
    };
    for (const Case& c : cases) {
        SpooledFile spool(c.memory_limit);
        std::string expected;
        for (const std::size_t size : c.appends) {
            // Cutting each piece from pattern at the running size keeps the whole spool one
            // continuous pattern.
            const std::string piece = pattern(size + expected.size()).substr(expected.size());
            ASSERT_TRUE(spool.append(piece));
            expected += piece;
        }
        SCOPED_TRACE(expected.size());
        EXPECT_EQ(spool.size(), expected.size());
        EXPECT_EQ(spool.spilled(), c.spilled);
        for (const std::size_t piece : {1, 7, 16, 1000}) EXPECT_EQ(read_back(spool, piece), expected) << piece;
        char byte = 0;
        // Reading past the end gives 0 bytes, not an error; value_or(99) would make an error show
        // as 99.
        EXPECT_EQ(spool.read_at(expected.size() + 5, std::span<char>(&byte, 1)).value_or(99), 0u);
    }
}

TEST_F(SpooledFileTest, TheFileHasNoName) {
    SpooledFile spool(8);
    ASSERT_TRUE(spool.append(pattern(100)));
    ASSERT_TRUE(spool.spilled());
    // The spilled spool leaves TMPDIR empty, so its file has no directory entry.
    EXPECT_TRUE(stdfs::is_empty(tmp_));
}

TEST_F(SpooledFileTest, KeepsTheBytesInMemoryWithoutATemporaryDirectory) {
    // TMPDIR names a directory that does not exist, so no file can be made; append still succeeds
    // and keeps all 100 bytes in memory despite the limit of 8.
    env_.set("TMPDIR", (tree_.root() / "missing").string());
    SpooledFile spool(8);
    ASSERT_TRUE(spool.append(pattern(100)));
    EXPECT_FALSE(spool.spilled());
    EXPECT_EQ(read_back(spool, 9), pattern(100));
}

TEST_F(SpooledFileTest, TakesTheBytesBackIntoMemoryWhenTheFileCannotGrow) {
    // Opens tmp_ to every user so the child started by run_unprivileged can create its file there.
    stdfs::permissions(tmp_, stdfs::perms::all);
    // A file-size limit makes writing fail part way (in a child process, so
    // that the limit stays there).
    const auto seen = test_support::run_unprivileged([] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        // With a 100-byte file limit the spill at 30 bytes works, and appends fail once the file
        // would pass 100. The spool must then take all 300 bytes back into memory; each string it
        // returns names the step that went wrong.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        SpooledFile spool(30);
        for (std::size_t done = 0; done < 300; done += 30) {
            if (!spool.append(pattern(done + 30).substr(done))) return std::string("append failed");
        }
        if (spool.spilled()) return std::string("still in the file");
        return read_back(spool, 64);
    });
    EXPECT_EQ(seen, pattern(300));
}

}  // namespace

}  // namespace unit_platform_spooled_file_test
