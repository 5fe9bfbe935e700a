/*
 * Runs dbt_utils::run_dbt_docs_generate against a shell script named dbt that the fixture writes
 * into its own temporary folder, and checks the returned status plus everything printed to stdout
 * and stderr. Each test sets the fake's body with fake_dbt, then calls run, which captures both
 * streams around the single call. The cases cover success, a non-zero exit, empty output, death by
 * signal, two million bytes per stream, and no dbt at all.
 */
#include "dbt_utils/dbt_docs.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/fake_program.hpp"
#include "support/file_facts.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_tree.hpp"

namespace unit_dbt_utils_dbt_docs_test {

namespace {

class DbtDocs : public testing::Test {
protected:
    void SetUp() override {
        // Only the fake's folder and the basic tools: no real dbt can be found.
        env_.set("PATH", bin_.root().string() + ":/usr/bin:/bin");
        // Colour is switched off so the printed text can be compared byte for byte.
        env_.set("NO_COLOR", "1").unset("CLICOLOR_FORCE");
    }
    void fake_dbt(std::string_view body) { test_support::write_script(bin_.root(), "dbt", body); }

    struct Outcome {
        platform::Status status;
        std::string out;
        std::string err;
    };
    // Both captures start before the call and end after it, so everything the function prints, its
    // failure report included, lands in the Outcome.
    Outcome run(const std::filesystem::path& dir) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        auto status = dbt_utils::run_dbt_docs_generate(dir);
        std::string out = testing::internal::GetCapturedStdout();
        return Outcome{std::move(status), std::move(out), testing::internal::GetCapturedStderr()};
    }

    test_support::TempTree bin_;
    kivi_test::ScopedEnv env_;
};

TEST_F(DbtDocs, SuccessShowsNoneOfDbtsOutput) {
    // The fake records its arguments in a file beside itself so the command line can be checked,
    // and prints to both streams to show that a successful run keeps them hidden.
    fake_dbt("echo \"$@\" > \"$(dirname \"$0\")/args\"; echo chatter; echo noise >&2");
    const auto outcome = run("my project");
    ASSERT_TRUE(outcome.status) << outcome.status.error().outermost();
    EXPECT_EQ(outcome.out,
              "Running 'dbt docs generate' for project at: my project\n"
              "✓ 'dbt docs generate' completed successfully.\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(test_support::file_content(bin_.path("args")), "docs generate --project-dir my project\n");
}

TEST_F(DbtDocs, AFailedRunIsReportedWithBothStreams) {
    fake_dbt("echo 'compiling'; echo 'line two'; echo 'bad profile' >&2; printf '\\377' >&2; exit 1");
    const auto outcome = run("/p");
    ASSERT_FALSE(outcome.status);
    EXPECT_EQ(outcome.status.error().outermost(), "'dbt docs generate' command failed with status: exit status: 1");
    EXPECT_EQ(outcome.out, "Running 'dbt docs generate' for project at: /p\n");
    // Each stream follows its label and gets a newline of its own, hence the blank line after
    // stdout's last line; the 0xFF byte, not valid UTF-8, comes back as the replacement character.
    EXPECT_EQ(outcome.err,
              "✗ 'dbt docs generate' failed. Status: exit status: 1.\n"
              "Project Path: /p\n"
              "Stdout: compiling\nline two\n\n"
              "Stderr: bad profile\n\xEF\xBF\xBD\n");
}

TEST_F(DbtDocs, EmptyStreamsKeepTheirLabels) {
    fake_dbt("exit 2");
    const auto outcome = run("p");
    ASSERT_FALSE(outcome.status);
    EXPECT_EQ(outcome.err,
              "✗ 'dbt docs generate' failed. Status: exit status: 2.\nProject Path: p\nStdout: \nStderr: \n");
}

TEST_F(DbtDocs, ASignalIsAFailure) {
    fake_dbt("echo started; kill -TERM $$");
    const auto outcome = run("p");
    ASSERT_FALSE(outcome.status);
    EXPECT_EQ(outcome.status.error().outermost(),
              "'dbt docs generate' command failed with status: signal: 15 (SIGTERM)");
    // rfind at position 0 is a prefix test, so only the first line of the report is pinned.
    EXPECT_EQ(outcome.err.rfind("✗ 'dbt docs generate' failed. Status: signal: 15 (SIGTERM).\n", 0), 0u) << outcome.err;
}

TEST_F(DbtDocs, LargeOutputOnBothStreamsIsReadWhole) {
    // Stderr is filled first, well past a usual pipe buffer, so a reader that waited on stdout
    // alone would stall; both streams must reach the report whole.
    fake_dbt("head -c 2000000 /dev/zero | tr '\\0' a >&2; head -c 2000000 /dev/zero | tr '\\0' b; exit 3");
    const auto outcome = run("p");
    ASSERT_FALSE(outcome.status);
    EXPECT_NE(outcome.err.find("\nStdout: " + std::string(2000000, 'b') + "\nStderr: " + std::string(2000000, 'a')),
              std::string::npos);
}

TEST_F(DbtDocs, MissingDbtFailsWithTheOperatingSystemsError) {
    const auto outcome = run("proj");
    ASSERT_FALSE(outcome.status);
    EXPECT_EQ(outcome.status.error().outermost(), "Failed to execute 'dbt docs generate' command for project: proj");
    // With fake_dbt never called, no dbt is on PATH; the operating system's error is the root of
    // the chain, wrapped by the message naming the project.
    EXPECT_EQ(outcome.status.error().root(), "No such file or directory (os error 2)");
    EXPECT_EQ(outcome.out, "Running 'dbt docs generate' for project at: proj\n");
    EXPECT_EQ(outcome.err, "");
}

}  // namespace

}  // namespace unit_dbt_utils_dbt_docs_test
