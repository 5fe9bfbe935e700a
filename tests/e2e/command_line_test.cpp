// The command line of the built program: help, version, usage errors and the
// exit statuses they end with.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/kivi_runner.hpp"

namespace e2e_command_line_test {

namespace {

using kivi_test::KiviRunner;
using kivi_test::RunResult;

// The opening of the top-level help. Several cases check only that it appears, so the help can
// change below the usage line without breaking them.
const std::string kTopHelpStart = "Kiv CLI - 管理语义模型并与 KivAI API 交互。\n\nUsage: kivi [OPTIONS] <COMMAND>\n";

// Picks which of a run's two captured streams must hold a case's text. The other stream is
// required to be empty.
enum class Stream { Out, Err };

// One invocation: its arguments, the exit status it must end with, and a fragment that must appear
// on the chosen stream.
struct Case {
    std::string name;
    std::vector<std::string> args;
    int status;
    Stream stream;         // where the text goes; the other stream stays empty
    std::string contains;  // part of that text
};

// Help requests end with status 0 on stdout. Parse errors end with status 2 on stderr, and so does
// a run with no arguments, which prints the help as an error.
TEST(CommandLine, HelpVersionAndUsageErrors) {
    const std::vector<Case> cases = {
        {"no arguments", {}, 2, Stream::Err, kTopHelpStart},
        {"long help", {"--help"}, 0, Stream::Out, kTopHelpStart},
        {"short help", {"-h"}, 0, Stream::Out, "Commands:\n  init      初始化一个新的 KivAI 项目\n"},
        {"help command", {"help"}, 0, Stream::Out, kTopHelpStart},
        {"help of deploy", {"help", "deploy"}, 0, Stream::Out, "Usage: kivi deploy [OPTIONS]\n"},
        {"deploy help flag",
         {"deploy", "--help"},
         0,
         Stream::Out,
         "--recursive    递归搜索子目录中的模型文件 [default: true]"},
        {"auth help", {"auth", "-h"}, 0, Stream::Out, "[env: KIVI_API_KEY]"},
        {"version on deploy", {"deploy", "--version"}, 2, Stream::Err, "--version"},
        {"unknown subcommand", {"deplyo"}, 2, Stream::Err, "deplyo"},
        {"unknown option", {"parse", "--verbose"}, 2, Stream::Err, "--verbose"},
        {"local with cloud", {"auth", "--local", "--cloud"}, 2, Stream::Err, "--local"},
        {"recursive given a value", {"deploy", "--recursive=false"}, 2, Stream::Err, "--recursive"},
        {"missing value", {"init", "--destination-path"}, 2, Stream::Err, "--destination-path"},
        {"option twice", {"parse", "--path", "a", "--path", "b"}, 2, Stream::Err, "--path"},
        {"unknown help topic", {"help", "nope"}, 2, Stream::Err, "nope"},
        {"invalid UTF-8 argument", {"parse", "--path", "bad\xff"}, 2, Stream::Err, "UTF-8"},
    };
    // One runner serves every case, so the cases share its home and project directories.
    KiviRunner runner;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult result = runner.run(c.args);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.status, c.status);
        // The chosen stream is searched for the fragment and the other is compared with "", so
        // text on the wrong stream fails both checks.
        const std::string& text = c.stream == Stream::Out ? result.out : result.err;
        const std::string& other = c.stream == Stream::Out ? result.err : result.out;
        // On failure the whole text is printed, which shows what came out in place of the
        // fragment.
        EXPECT_NE(text.find(c.contains), std::string::npos) << text;
        EXPECT_EQ(other, "");
    }
}

TEST(CommandLine, VersionIsTheNameAndNumberAlone) {
    KiviRunner runner;
    // Both spellings must give the same output.
    for (const std::string flag : {"-V", "--version"}) {
        const RunResult result = runner.run({flag});
        EXPECT_EQ(result.status, 0);
        // Exact equality: nothing but the name, the number and one newline.
        EXPECT_EQ(result.out, "KivAI 1.1.8\n");
        EXPECT_EQ(result.err, "");
    }
}

TEST(CommandLine, NoArgumentsPrintsTheSameHelpAsHelpButOnStderr) {
    KiviRunner runner;
    const RunResult bare = runner.run({});
    const RunResult help = runner.run({"--help"});
    // The whole texts are compared, not just their start, so the bare run must print the complete
    // help.
    EXPECT_EQ(bare.err, help.out);
}

TEST(CommandLine, LocalWithHostIsAcceptedAndRunsTheCommand) {
    KiviRunner runner;
    // Port 9 on the loopback address gives the command a host with no service behind it.
    const RunResult result = runner.run({"auth", "--local", "--host", "http://127.0.0.1:9"});
    // Not a usage error: the command itself ran (and, with no terminal to ask on, failed).
    EXPECT_EQ(result.status, 1);
    // With no usage text on stderr, status 1 came from the command failing, not from argument
    // parsing, which ends with 2.
    EXPECT_EQ(result.err.find("Usage:"), std::string::npos) << result.err;
}

TEST(CommandLine, FailedCommandPrintsOneLineAndEndsWithStatusOne) {
    KiviRunner runner;
    // No credentials file and no KIVI_API_KEY: deploy stops before it starts.
    const RunResult result = runner.run({"deploy"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    ASSERT_FALSE(result.err.empty());
    // A single line: the first newline is the last character. For "x\n", find gives 1 and size()-1
    // is 1.
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
}

}  // namespace

}  // namespace e2e_command_line_test
