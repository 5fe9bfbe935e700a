/*
 * Tests dispatch, which sends each Commands alternative to the matching function in a
 * CommandOperations table, and finish, which turns a Status into an exit code. Recorder builds
 * that table from lambdas that log one string per call, so each test compares the sequence of
 * calls made. Only deploy runs check_authentication first, and it stops when that check fails. An
 * error from a command comes back as is, and finish prints just the outermost message to stderr.
 */
#include "dispatch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace unit_dispatch_test {

namespace {

using kivi_cli::CommandOperations;
using kivi_cli::commands::auth::AuthArgs;
using kivi_cli::commands::deploy::deploy::DeployArgs;
using kivi_cli::commands::deploy::deploy::DeployMode;
using kivi_cli::commands::deploy::deploy::SearchDepth;

// Fakes that record each call, in order, and fail where a test asks them to.
struct Recorder {
    // One entry per operation called, in call order, with its arguments spelled out and a dash for
    // an absent one.
    std::vector<std::string> calls;
    bool fail_check = false;
    bool fail_command = false;

    // Logs the call before deciding whether to fail, so a failing command still shows up in calls.
    platform::Status outcome(const std::string& call) {
        calls.push_back(call);
        if (fail_command) return platform::fail("failed: " + call);
        return {};
    }

    // The lambdas capture this, so the Recorder must outlive the returned table, as it does inside
    // each test.
    CommandOperations operations() {
        return CommandOperations{
            .init = [this](const std::optional<std::string>& d) { return outcome("init " + d.value_or("-")); },
            .auth = [this](AuthArgs a) { return outcome("auth " + a.host.value_or("-") + (a.local ? " local" : "")); },
            .check_authentication = [this]() -> platform::Status {
                calls.push_back("check");
                if (fail_check) return platform::fail("需要认证。请运行 `kivi auth` 或设置 KIVI_API_KEY。");
                return {};
            },
            .deploy =
                [this](const DeployArgs& a) {
                    // dispatch turns Deploy's dry_run and recursive flags into DeployMode::dry_run
                    // and SearchDepth::whole_tree, which this string records as dry and recursive.
                    return outcome("deploy " + a.path.value_or("-") + (a.mode == DeployMode::dry_run ? " dry" : "") +
                                   (a.search == SearchDepth::whole_tree ? " recursive" : ""));
                },
            .generate =
                [this](std::optional<std::string> p, std::optional<std::string> t) {
                    return outcome("generate " + p.value_or("-") + " " + t.value_or("-"));
                },
            .parse = [this](std::optional<std::string> p) { return outcome("parse " + p.value_or("-")); },
        };
    }
};

TEST(Dispatch, RoutesEachCommandWithItsArguments) {
    struct Case {
        kivi_cli::Commands command;
        std::vector<std::string> calls;
    };
    // Only the Deploy rows expect check before the command itself.
    const std::vector<Case> cases = {
        {kivi_cli::Init{"dest"}, {"init dest"}},
        {kivi_cli::Init{}, {"init -"}},
        {kivi_cli::Auth{AuthArgs{.host = "h", .local = true}}, {"auth h local"}},
        {kivi_cli::Deploy{.path = "p", .dry_run = true, .recursive = true}, {"check", "deploy p dry recursive"}},
        {kivi_cli::Deploy{.path = std::nullopt, .dry_run = false, .recursive = false}, {"check", "deploy -"}},
        {kivi_cli::Generate{.path = "m", .target_semantic_file = "o"}, {"generate m o"}},
        {kivi_cli::Parse{}, {"parse -"}},
    };
    for (const auto& c : cases) {
        // A fresh Recorder per case keeps the calls from one case out of the next.
        Recorder recorder;
        EXPECT_TRUE(kivi_cli::dispatch(c.command, recorder.operations()));
        EXPECT_EQ(recorder.calls, c.calls);
    }
}

TEST(Dispatch, FailedAuthenticationCheckStopsDeployBeforeItStarts) {
    Recorder recorder;
    recorder.fail_check = true;
    const platform::Status status = kivi_cli::dispatch(kivi_cli::Deploy{}, recorder.operations());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().outermost(), "需要认证。请运行 `kivi auth` 或设置 KIVI_API_KEY。");
    // Only check was logged, so deploy never ran.
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"check"});
}

TEST(Dispatch, CommandErrorIsGivenBack) {
    Recorder recorder;
    recorder.fail_command = true;
    // The failure message made by outcome reaches the caller unchanged.
    const platform::Status status = kivi_cli::dispatch(kivi_cli::Parse{"x"}, recorder.operations());
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().outermost(), "failed: parse x");
}

TEST(Finish, SuccessIsStatusZeroAndPrintsNothing) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(kivi_cli::finish({}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Finish, FailurePrintsOnlyTheOutermostMessage) {
    struct Case {
        std::vector<std::string> contexts;
        std::string printed;
    };
    const std::vector<Case> cases = {
        {{}, "需要 API 密钥\n"},
        {{"Failed to read KivAI configuration from kiv.yml"}, "Failed to read KivAI configuration from kiv.yml\n"},
        {{"middle", "outer"}, "outer\n"},
    };
    for (const auto& c : cases) {
        platform::Error error("需要 API 密钥");
        // Each context wraps the error further out. finish prints the last one added, or the root
        // message when there is none, and returns 1 either way.
        for (const auto& text : c.contexts) error.context(text);
        testing::internal::CaptureStderr();
        const int status = kivi_cli::finish(std::unexpected(error));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
        EXPECT_EQ(status, 1);
    }
}

}  // namespace

}  // namespace unit_dispatch_test
