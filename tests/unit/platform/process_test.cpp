/*
 * Tests run_captured, which starts a program found through PATH with an argument list and returns
 * its stdout, stderr and ExitStatus. The fixture puts a temporary bin directory at the front of
 * PATH, and script() writes shell scripts into it. Each test therefore drives a fake program whose
 * output and exit it fully controls. ExitStatus::to_string is checked for exits, signals and core
 * dumps.
 */
#include "platform/process.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_program.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_tree.hpp"

namespace unit_platform_process_test {

namespace {

namespace process = platform::process;

class ProcessTest : public testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        // The bin directory goes first so a script is found by its bare name; if PATH is unset,
        // /usr/bin:/bin keeps the tools the scripts call reachable.
        env_.set("PATH", bin_.root().string() + ":" + (path ? path : "/usr/bin:/bin"));
    }
    void script(std::string_view name, std::string_view body) { test_support::write_script(bin_.root(), name, body); }

    test_support::TempTree bin_;
    kivi_test::ScopedEnv env_;
};

TEST_F(ProcessTest, CapturesBothStreamsAndTheExitCode) {
    struct Case {
        const char* name;
        const char* body;
        std::string out;
        std::string err;
        int code;
    };
    const std::vector<Case> cases = {
        {"success", "printf 'done\\n'", "done\n", "", 0},
        {"failure with both streams", "echo out; echo err >&2; exit 1", "out\n", "err\n", 1},
        {"silent with a high code", "exit 200", "", "", 200},
        {"bytes that are not UTF-8", "printf '\\377x'", "\xffx", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case rewrites the same name, so each run executes that case's body.
        script("fake", c.body);
        auto run = process::run_captured("fake", {});
        ASSERT_TRUE(run) << run.error().outermost();
        EXPECT_EQ(run->out, c.out);
        EXPECT_EQ(run->err, c.err);
        EXPECT_TRUE(run->status.exited);
        EXPECT_EQ(run->status.code, c.code);
        EXPECT_EQ(run->status.success(), c.code == 0);
        // to_string always reads "exit status: N" for an exit, including 200.
        EXPECT_EQ(run->status.to_string(), "exit status: " + std::to_string(c.code));
    }
}

TEST_F(ProcessTest, PassesArgumentsAsTheyAreWithoutAShell) {
    script("args", "for a in \"$@\"; do printf '[%s]' \"$a\"; done");
    // Through a shell, "$HOME" would expand, "*" would glob and "" would vanish; the brackets show
    // each arrived as exactly one argument.
    auto run = process::run_captured("args", {"docs", "two words", "$HOME", "*", ""});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->out, "[docs][two words][$HOME][*][]");
}

TEST_F(ProcessTest, ReportsASignal) {
    // The script kills its own shell, so the output it wrote before dying must still be captured.
    script("killed", "echo partial; kill -9 $$");
    auto run = process::run_captured("killed", {});
    ASSERT_TRUE(run);
    EXPECT_FALSE(run->status.exited);
    EXPECT_EQ(run->status.signal, 9);
    EXPECT_FALSE(run->status.success());
    EXPECT_EQ(run->out, "partial\n");
    EXPECT_EQ(run->status.to_string(), "signal: 9 (SIGKILL)");
}

TEST(ProcessStatus, RendersSignalsAndCores) {
    // The fields are exited, code, signal, then a flag that adds "(core dumped)"; a signal is
    // shown with its number and its name.
    EXPECT_EQ((process::ExitStatus{false, 0, 15, false}.to_string()), "signal: 15 (SIGTERM)");
    EXPECT_EQ((process::ExitStatus{false, 0, 11, true}.to_string()), "signal: 11 (SIGSEGV) (core dumped)");
    EXPECT_EQ((process::ExitStatus{true, 0, 0, false}.to_string()), "exit status: 0");
}

// A child that fills one pipe while the other is being waited on must not
// stall: several megabytes go to each stream, alternating.
TEST_F(ProcessTest, LargeOutputOnBothStreamsDoesNotDeadlock) {
    // stdout gets 3,000,000 'o' then 1,000,000 'O' (4,000,000 in all, the first 'O' at offset
    // 3,000,000), with 3,000,000 'e' to stderr in between. Each burst is far larger than a pipe
    // buffer.
    script("loud",
           "head -c 3000000 /dev/zero | tr '\\0' o\n"
           "head -c 3000000 /dev/zero | tr '\\0' e >&2\n"
           "head -c 1000000 /dev/zero | tr '\\0' O\n");
    auto run = process::run_captured("loud", {});
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->status.success());
    EXPECT_EQ(run->out.size(), 4000000u);
    EXPECT_EQ(run->err.size(), 3000000u);
    EXPECT_EQ(run->out.find_first_not_of('o'), 3000000u);
    EXPECT_EQ(run->err.find_first_not_of('e'), std::string::npos);
}

TEST_F(ProcessTest, FailsWhenTheProgramCannotBeStarted) {
    // A program that cannot be started is an error with the OS code, not an ExitStatus.
    auto missing = process::run_captured("kivi-no-such-program", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(missing.error().outermost(), "No such file or directory (os error 2)");

    test_support::write_script(bin_.root(), "not-executable", "exit 0");
    // Read-only for the owner removes execute permission, so starting it by full path fails with
    // permission_denied.
    std::filesystem::permissions(bin_.path("not-executable"), std::filesystem::perms::owner_read);
    auto denied = process::run_captured(bin_.path("not-executable").string(), {});
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error().code(), std::errc::permission_denied);
}

}  // namespace

}  // namespace unit_platform_process_test
