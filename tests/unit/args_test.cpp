/*
 * Tests the command-line parser through a helper that puts a program path in front of the words
 * and answers environment lookups from a map, so no case touches the real environment. A parse
 * either yields Args, whose command variant is compared whole, or a ParseExit carrying a status
 * and the text meant for stdout and stderr. The cases fix the accepted option spellings,
 * environment fallbacks, usage errors with status 2, help and version output with status 0, and
 * how "--" ends option reading.
 */
#include "args.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace unit_args_test {

namespace {

using kivi_cli::Args;
using kivi_cli::Auth;
using kivi_cli::Commands;
using kivi_cli::Deploy;
using kivi_cli::Generate;
using kivi_cli::Init;
using kivi_cli::Parse;
using kivi_cli::ParseExit;
using kivi_cli::commands::auth::AuthArgs;
using Env = std::map<std::string, std::string>;

// The vector is taken by value so the program path can be inserted at its front, where
// parse_command_line reads it as the program name; the cases then list only the words after it.
// The lookup gives nullopt for a name missing from env, which keeps an unset variable apart from
// one set to "".
std::variant<Args, ParseExit> parse(std::vector<std::string> args, const Env& env = {}) {
    args.insert(args.begin(), "/usr/local/bin/kivi");
    return kivi_cli::parse_command_line(args, [&env](const std::string& name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    });
}

// Each case gives the words, the environment and the whole expected command record.
TEST(Args, FillsTheCommandRecords) {
    struct Case {
        std::vector<std::string> args;
        Env env;
        Commands expected;
    };
    // Some rows pin edge cases: "--destination-path=" yields an empty value rather than an error,
    // and "-" after an option is taken as its value. Deploy's recursive is true whether or not
    // --recursive is given. "-oout", "-o=out" and "-o out" all fill the same field.
    const std::vector<Case> cases = {
        {{"init"}, {}, Init{}},
        {{"init", "--destination-path", "proj"}, {}, Init{"proj"}},
        {{"init", "--destination-path=proj"}, {}, Init{"proj"}},
        {{"init", "--destination-path="}, {}, Init{""}},
        {{"init", "--destination-path", "-"}, {}, Init{"-"}},
        {{"auth"}, {}, Auth{}},
        {{"auth"},
         {{"KIVI_HOST", "https://env.example"}, {"KIVI_API_KEY", "env-key"}},
         Auth{AuthArgs{.host = "https://env.example", .api_key = "env-key"}}},
        // The option wins over the environment.
        {{"auth", "--host", "https://opt.example", "--api-key=opt-key"},
         {{"KIVI_HOST", "https://env.example"}, {"KIVI_API_KEY", "env-key"}},
         Auth{AuthArgs{.host = "https://opt.example", .api_key = "opt-key"}}},
        // A variable that is set but empty still counts.
        {{"auth"}, {{"KIVI_API_KEY", ""}}, Auth{AuthArgs{.api_key = ""}}},
        {{"auth", "--api-key", ""}, {{"KIVI_API_KEY", "env-key"}}, Auth{AuthArgs{.api_key = ""}}},
        // The check's own variables are not fallbacks of the auth options.
        {{"auth"}, {{"KIV_HOST", "https://kiv.example"}, {"KIV_API_KEY", "k"}}, Auth{}},
        {{"auth", "--local", "--host", "X"}, {}, Auth{AuthArgs{.host = "X", .local = true}}},
        {{"auth", "--cloud", "--no-save", "--clear"},
         {},
         Auth{AuthArgs{.no_save = true, .clear = true, .cloud = true}}},
        {{"deploy"}, {}, Deploy{.path = std::nullopt, .dry_run = false, .recursive = true}},
        {{"deploy", "--recursive"}, {}, Deploy{.path = std::nullopt, .dry_run = false, .recursive = true}},
        {{"deploy", "--dry-run", "--path", "models"}, {}, Deploy{.path = "models", .dry_run = true, .recursive = true}},
        {{"generate"}, {}, Generate{}},
        {{"generate", "-o", "out"}, {}, Generate{.target_semantic_file = "out"}},
        {{"generate", "-oout"}, {}, Generate{.target_semantic_file = "out"}},
        {{"generate", "-o=out"}, {}, Generate{.target_semantic_file = "out"}},
        {{"generate", "--target-semantic-file=out"}, {}, Generate{.target_semantic_file = "out"}},
        {{"generate", "--path", "models/a.sql", "--target-semantic-file", "sm"},
         {},
         Generate{.path = "models/a.sql", .target_semantic_file = "sm"}},
        {{"parse"}, {}, Parse{}},
        {{"parse", "--path", "semantic_models"}, {}, Parse{"semantic_models"}},
        {{"parse", "--path", "名前 with space"}, {}, Parse{"名前 with space"}},
    };
    // ASSERT_NE stops at the first case that fails to parse and prints the words with the parser's
    // stderr text. EXPECT_EQ compares whole variants, so it catches a wrong alternative as well as
    // a wrong field.
    for (const auto& c : cases) {
        const auto outcome = parse(c.args, c.env);
        const Args* args = std::get_if<Args>(&outcome);
        ASSERT_NE(args, nullptr) << testing::PrintToString(c.args) << ": " << std::get<ParseExit>(outcome).err;
        EXPECT_EQ(args->command, c.expected) << testing::PrintToString(c.args);
    }
}

// Every usage error must give status 2, leave stdout empty, start stderr with "error: " and
// mention --help somewhere in it.
TEST(Args, UsageErrorsEndWithStatusTwoOnStderr) {
    struct Case {
        std::vector<std::string> args;
        Env env;
        std::string message;  // part of the error line
    };
    // The rows show that "--version" and "-V" are only recognised before a subcommand, and that a
    // flag refuses any "=value", even "=true". "help" followed by an unknown name gives the same
    // error as an unknown subcommand. Invalid UTF-8 is reported both for a word and for an
    // environment variable's value.
    const std::vector<Case> cases = {
        {{"frobnicate"}, {}, "unrecognized subcommand 'frobnicate'"},
        {{"deploy", "--bogus"}, {}, "unexpected argument '--bogus'"},
        {{"deploy", "-x"}, {}, "unexpected argument '-x'"},
        {{"deploy", "--version"}, {}, "unexpected argument '--version'"},
        {{"deploy", "-V"}, {}, "unexpected argument '-V'"},
        {{"deploy", "--recursive=false"}, {}, "'--recursive' takes no value"},
        {{"deploy", "--recursive=true"}, {}, "'--recursive' takes no value"},
        {{"deploy", "--dry-run=1"}, {}, "'--dry-run' takes no value"},
        {{"init", "--destination-path"}, {}, "'--destination-path <DESTINATION_PATH>' needs a value"},
        // The next option is not taken as the value.
        {{"deploy", "--path", "--dry-run"}, {}, "'--path <PATH>' needs a value"},
        {{"generate", "-o"}, {}, "'--target-semantic-file <output-file>' needs a value"},
        {{"deploy", "--path", "a", "--path", "b"}, {}, "'--path <PATH>' cannot be given more than once"},
        {{"deploy", "--dry-run", "--dry-run"}, {}, "'--dry-run' cannot be given more than once"},
        {{"generate", "-o", "a", "--target-semantic-file", "b"}, {}, "cannot be given more than once"},
        {{"auth", "--local", "--cloud"}, {}, "--local excludes --cloud"},
        {{"auth", "--cloud", "--local"}, {}, "excludes"},
        {{"deploy", "extra"}, {}, "not expected: extra"},
        {{"deploy", "parse"}, {}, "not expected: parse"},
        {{"help", "frobnicate"}, {}, "unrecognized subcommand 'frobnicate'"},
        {{"--"}, {}, "a subcommand is required"},
        {{"parse", "--path", "a\xff"}, {}, "invalid UTF-8"},
        {{"auth"}, {{"KIVI_API_KEY", "k\xc3"}}, "invalid UTF-8 in environment variable KIVI_API_KEY"},
    };
    // The message is only searched for as a substring, so a row need give only the part that tells
    // the errors apart, as "excludes" does.
    for (const auto& c : cases) {
        const auto outcome = parse(c.args, c.env);
        const ParseExit* exit = std::get_if<ParseExit>(&outcome);
        ASSERT_NE(exit, nullptr) << testing::PrintToString(c.args);
        EXPECT_EQ(exit->status, 2) << testing::PrintToString(c.args);
        EXPECT_EQ(exit->out, "") << testing::PrintToString(c.args);
        EXPECT_TRUE(exit->err.starts_with("error: ")) << exit->err;
        EXPECT_NE(exit->err.find(c.message), std::string::npos) << exit->err;
        EXPECT_NE(exit->err.find("--help"), std::string::npos) << exit->err;
    }
}

// Help and version text go to stdout with status 0 and nothing on stderr, for "--help", "-h" and
// the "help" subcommand alike.
TEST(Args, HelpAndVersionGoToStdoutWithStatusZero) {
    struct Case {
        std::vector<std::string> args;
        std::string starts_with;
        std::string contains;
    };
    // The start of the top-level help: a description line, a blank line, then the usage line.
    const std::string top = "Kiv CLI - 管理语义模型并与 KivAI API 交互。\n\nUsage: kivi [OPTIONS] <COMMAND>\n";
    // starts_with pins the first lines of the output and contains a fragment found anywhere in it.
    // An empty contains matches any output, since find("") gives 0, so the version rows test only
    // their start.
    const std::vector<Case> cases = {
        {{"--help"}, top, "  generate  "},
        {{"-h"}, top, "  -V, --version  Print version\n"},
        {{"help"}, top, "  help      "},
        {{"help", "deploy"},
         "Usage: kivi deploy [OPTIONS]\n",
         "--recursive    递归搜索子目录中的模型文件 [default: true]\n"},
        {{"deploy", "--help"}, "Usage: kivi deploy [OPTIONS]\n", "      --dry-run      [default: false]\n"},
        {{"auth", "-h"},
         "使用 KivAI API 进行身份验证\n\nUsage: kivi auth [OPTIONS]\n",
         "--host <HOST>        KivAI API 服务端地址（URL） [env: KIVI_HOST]\n"},
        {{"help", "generate"},
         "从 dbt 项目生成或更新语义模型 YAML 定义\n",
         "  -o, --target-semantic-file <output-file>  "},
        {{"help", "parse"},
         "解析和验证语义模型 YAML 定义\n",
         "可选路径到特定的模型 .yml 文件或要处理的模型目录。 如果未提供，则根据 kiv.yml 或当前工作目录处理模型。"},
        {{"help", "generate"},
         "从 dbt 项目生成或更新语义模型 YAML 定义\n",
         "      --path <PATH>                         可选路径到特定的 dbt 模型 .sql 文件或要处理的 dbt 模型目录。 "
         "如果未提供，则根据 kiv.yml 中的 'model_paths' 处理模型。\n"},
        {{"help", "init"},
         "初始化一个新的 KivAI 项目\n",
         "      --destination-path <DESTINATION_PATH>  创建 kiv.yml 文件的路径（默认为当前目录）\n"},
        {{"help", "auth"},
         "使用 KivAI API 进行身份验证\n",
         "      --no-save            不将凭据保存到磁盘\n"
         "      --clear              清除保存的凭据\n"
         "      --local              使用本地 KivAI API\n"
         "      --cloud              使用云端 KivAI API\n"
         "  -h, --help               Print help\n"},
        {{"help", "auth"},
         "使用 KivAI API 进行身份验证\n",
         "--api-key <API_KEY>  你的 KivAI API 密钥 [env: KIVI_API_KEY]\n"},
        {{"help", "help"}, "Print this message", "Usage: kivi help [COMMAND]\n"},
        {{"-V"}, "KivAI 1.1.8\n", ""},
        {{"--version"}, "KivAI 1.1.8\n", ""},
    };
    for (const auto& c : cases) {
        const auto outcome = parse(c.args);
        const ParseExit* exit = std::get_if<ParseExit>(&outcome);
        ASSERT_NE(exit, nullptr) << testing::PrintToString(c.args);
        EXPECT_EQ(exit->status, 0);
        EXPECT_EQ(exit->err, "");
        EXPECT_TRUE(exit->out.starts_with(c.starts_with)) << exit->out;
        EXPECT_NE(exit->out.find(c.contains), std::string::npos) << exit->out;
    }
    // The exact comparison adds what the loop's starts_with check cannot: that the version output
    // has nothing after its one line.
    const auto version = std::get<ParseExit>(parse({"--version"}));
    EXPECT_EQ(version.out, "KivAI 1.1.8\n");
}

// With only the program name, the full top-level help goes to stderr with status 2. The test
// compares it with the stdout of "--help" to show the two texts are identical. The lookup here
// answers nullopt for every name.
TEST(Args, NoArgumentsShowsTheHelpOnStderr) {
    const auto outcome = kivi_cli::parse_command_line({"kivi"}, [](const std::string&) { return std::nullopt; });
    const auto& exit = std::get<ParseExit>(outcome);
    EXPECT_EQ(exit.status, 2);
    EXPECT_EQ(exit.out, "");
    EXPECT_EQ(exit.err, std::get<ParseExit>(parse({"--help"})).out);
}

// The auth help names KIVI_API_KEY and KIVI_HOST with "[env: …]" markers. Even when both are set,
// neither value may appear in the printed text.
TEST(Args, HelpNamesTheVariableButNeverItsValue) {
    const auto outcome = parse({"auth", "--help"}, {{"KIVI_API_KEY", "sk-very-secret"}, {"KIVI_HOST", "https://h"}});
    const auto& exit = std::get<ParseExit>(outcome);
    EXPECT_NE(exit.out.find("[env: KIVI_API_KEY]"), std::string::npos);
    EXPECT_EQ(exit.out.find("sk-very-secret"), std::string::npos);
    EXPECT_EQ(exit.out.find("https://h"), std::string::npos);
}

// The commands must appear in this order, padded to one column. Deploy has no description, so its
// line ends right after its name.
TEST(Args, TopLevelHelpListsTheCommandsInOrder) {
    const std::string help = std::get<ParseExit>(parse({"--help"})).out;
    EXPECT_NE(help.find("Commands:\n"
                        "  init      初始化一个新的 KivAI 项目\n"
                        "  auth      使用 KivAI API 进行身份验证\n"
                        "  deploy\n"
                        "  generate  从 dbt 项目生成或更新语义模型 YAML 定义\n"
                        "  parse     解析和验证语义模型 YAML 定义\n"
                        "  help      "),
              std::string::npos)
        << help;
}

// The status picks the stream to search: stdout for 0, stderr for anything else.
TEST(Args, EverythingAfterTheDoubleDashIsAnOperand) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string text;  // part of stdout for status 0, of stderr otherwise
    };
    // After "--", option-looking words such as "--help" count as plain operands. No command takes
    // operands, so each one is reported as unexpected. A "--" before the subcommand leaves no
    // subcommand at all. "help -- deploy" still finds the command's help.
    const std::vector<Case> cases = {
        // No command takes operands, so neither options nor stray words are read after "--".
        {{"deploy", "--", "--help"}, 2, "the following argument was not expected: --help"},
        {{"deploy", "--", "-V"}, 2, "the following argument was not expected: -V"},
        {{"deploy", "++"}, 2, "the following argument was not expected: ++"},
        // Several are listed last first.
        {{"parse", "a", "--", "b"}, 2, "the following arguments were not expected: b a"},
        {{"--", "deploy"}, 2, "a subcommand is required"},
        {{"help", "--", "deploy"}, 0, "Usage: kivi deploy [OPTIONS]\n"},
        {{"help", "deploy", "--", "parse"}, 2, "the following argument was not expected: parse"},
    };
    for (const auto& c : cases) {
        const auto outcome = parse(c.args);
        const ParseExit* exit = std::get_if<ParseExit>(&outcome);
        ASSERT_NE(exit, nullptr) << testing::PrintToString(c.args);
        EXPECT_EQ(exit->status, c.status) << testing::PrintToString(c.args);
        EXPECT_NE((c.status == 0 ? exit->out : exit->err).find(c.text), std::string::npos)
            << testing::PrintToString(c.args) << exit->out << exit->err;
    }
    // A "--" with nothing after it changes nothing.
    const auto outcome = parse({"deploy", "--dry-run", "--"});
    // Deploy{.dry_run = true} relies on Deploy's other members defaulting to what the parser fills
    // in; the "deploy" row above shows that recursive comes out true.
    ASSERT_NE(std::get_if<Args>(&outcome), nullptr);
    EXPECT_EQ(std::get<Args>(outcome).command, Commands{Deploy{.dry_run = true}});
}

}  // namespace

}  // namespace unit_args_test
