// The harness itself: environment, stdin, separate streams, large output, time limit.

#include "support/kivi_runner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace e2e_kivi_runner_test {

namespace {

using kivi_test::KiviRunner;

TEST(KiviRunner, StartsFromAMinimalEnvironment) {
    KiviRunner runner;
    runner.set_env("KIVI_API_KEY", "k");
    const auto result = runner.run_program("/usr/bin/env", {});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("HOME=" + runner.home().string() + "\n"), std::string::npos);
    EXPECT_NE(result.out.find("LANG=C.UTF-8\n"), std::string::npos);
    EXPECT_NE(result.out.find("NO_COLOR=1\n"), std::string::npos);
    EXPECT_NE(result.out.find("KIVI_API_KEY=k\n"), std::string::npos);
    EXPECT_EQ(result.out.find("_proxy"), std::string::npos);
    EXPECT_EQ(result.out.find("_PROXY"), std::string::npos);
    EXPECT_EQ(result.out.find("SSL_CERT"), std::string::npos);
    EXPECT_EQ(result.out.find("CLICOLOR_FORCE"), std::string::npos);

    runner.enable_color();
    const auto colored = runner.run_program("/usr/bin/env", {});
    EXPECT_NE(colored.out.find("CLICOLOR_FORCE=1\n"), std::string::npos);
    EXPECT_EQ(colored.out.find("NO_COLOR"), std::string::npos);
}

TEST(KiviRunner, RunsInTheProjectDirectoryAndFeedsStdin) {
    KiviRunner runner;
    runner.set_stdin("line one\nline two\n");
    const auto result = runner.run_program("/bin/sh", {"-c", "pwd; cat; echo oops >&2; exit 3"});
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, runner.project().string() + "\nline one\nline two\n");
    EXPECT_EQ(result.err, "oops\n");
}

TEST(KiviRunner, WithoutStdinTextTheProgramReadsEndOfInput) {
    KiviRunner runner;
    const auto result = runner.run_program("/bin/sh", {"-c", "cat; echo done"});
    EXPECT_EQ(result.out, "done\n");
}

TEST(KiviRunner, LargeOutputOnBothStreamsDoesNotBlock) {
    KiviRunner runner;
    runner.set_stdin(std::string(1 << 20, 'x'));
    const auto result = runner.run_program(
        "/bin/sh", {"-c", "head -c 1000000 /dev/zero | tr '\\0' o; head -c 1000000 /dev/zero | tr '\\0' e >&2; wc -c"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err.size(), 1000000u);
    EXPECT_EQ(result.out, std::string(1000000, 'o') + "1048576\n");
}

TEST(KiviRunner, StopsAProgramThatOverrunsItsTime) {
    KiviRunner runner;
    runner.set_timeout(std::chrono::milliseconds(300));
    const auto result = runner.run_program("/bin/sleep", {"30"});
    EXPECT_TRUE(result.timed_out);
    EXPECT_EQ(result.status, -1);
}

TEST(KiviRunner, WritesAndReadsFiles) {
    KiviRunner runner;
    runner.write_file("models/marts/orders.sql", "select 1\n");
    EXPECT_TRUE(runner.exists("models/marts/orders.sql"));
    EXPECT_EQ(runner.read_file("models/marts/orders.sql"), "select 1\n");
    runner.write_file(runner.home() / ".kivi/credentials.yml", "url: x\n");
    EXPECT_EQ(runner.read_file(runner.home() / ".kivi/credentials.yml"), "url: x\n");
    EXPECT_FALSE(runner.exists("missing.yml"));
}

TEST(KiviRunner, RemovesItsDirectoriesAfterwards) {
    std::filesystem::path home, project;
    {
        KiviRunner runner;
        home = runner.home();
        project = runner.project();
        runner.write_file("locked/inner/file.txt", "x");
        std::filesystem::permissions(project / "locked", std::filesystem::perms::owner_read);
    }
    EXPECT_FALSE(std::filesystem::exists(home));
    EXPECT_FALSE(std::filesystem::exists(project));
}

}  // namespace

}  // namespace e2e_kivi_runner_test
