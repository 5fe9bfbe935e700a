/*
 * Tests the init prompt validators, each of which returns nullopt to accept an answer or the
 * message to show when rejecting it. The required text, name, password and port validators share
 * one table of cases. The credentials path check, the shared name pattern and split_answer_list
 * have tests of their own.
 */
#include "commands/init/prompts.hpp"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_tree.hpp"

namespace unit_commands_init_prompts_test {

namespace {

namespace init = kivi_cli::commands::init;

// Rejection messages returned by name_validator and port_validator, shared by many cases below.
constexpr const char* kNameEmpty = "名称不能为空";
constexpr const char* kNameCharacters = "名称必须仅包含字母数字字符、破折号 (-) 或下划线 (_)";
constexpr const char* kPort = "端口必须是 1 到 65535 之间的有效数字";

struct ValidatorCase {
    const char* name;
    // Each checked function is adapted to one string_view argument, so a single table holds them
    // all.
    std::function<std::optional<std::string>(std::string_view)> validator;
    std::string answer;
    std::optional<std::string> rejection;
    friend void PrintTo(const ValidatorCase& c, std::ostream* os) { *os << c.name; }
};

class Validators : public testing::TestWithParam<ValidatorCase> {};

TEST_P(Validators, AcceptOrRejectWithTheirMessage) {
    const auto& c = GetParam();
    EXPECT_EQ(c.validator(c.answer), c.rejection);
}

// Binds a label into a one-argument validator; the label is copied into the lambda, so it outlives
// the call that made it.
auto required(std::string label) {
    return [label](std::string_view answer) { return init::required_text_validator(label, answer); };
}
// These lambdas adapt the free validators to the std::function field of ValidatorCase.
const auto name_check = [](std::string_view answer) { return init::name_validator(answer); };
const auto password_check = [](std::string_view answer) { return init::password_validator(answer); };
const auto port_check = [](std::string_view answer) { return init::port_validator(answer); };

// Worked examples beyond the group notes: "a:b: c:" loses all three colons to give "ab c" before
// the fixed suffix, while the full-width colon in "主机：" stays. "000000000000000000001" is 21
// characters yet is accepted as port 1, and a 23-digit answer is refused like 65536.
INSTANTIATE_TEST_SUITE_P(
    Cases, Validators,
    testing::Values(
        // required text: blank in any Unicode white space is empty; the label loses its colons
        ValidatorCase{"RequiredThreeSpaces", required("输入 Redshift 主机:"), "   ", "输入 Redshift 主机 不能为空"},
        ValidatorCase{"RequiredEmpty", required("输入 Redshift 主机:"), "", "输入 Redshift 主机 不能为空"},
        ValidatorCase{"RequiredTabsAndLineBreaks", required("Host"), "\t\n\r", "Host 不能为空"},
        ValidatorCase{"RequiredIdeographicSpace", required("Host"), "\u3000", "Host 不能为空"},
        ValidatorCase{"RequiredNoBreakSpace", required("Host"), "\u00a0 \u2003", "Host 不能为空"},
        ValidatorCase{"RequiredEveryColonRemoved", required("a:b: c:"), " ", "ab c 不能为空"},
        ValidatorCase{"RequiredOnlyAsciiColonRemoved", required("主机："), "", "主机： 不能为空"},
        ValidatorCase{"RequiredPaddedLetter", required("Host"), " x ", std::nullopt},
        ValidatorCase{"RequiredLetterInIdeographicSpaces", required("Host"), "\u3000x\u3000", std::nullopt},
        // names: blank first, then the characters of the untrimmed answer
        ValidatorCase{"NameEmpty", name_check, "", kNameEmpty},
        ValidatorCase{"NameBlank", name_check, "  ", kNameEmpty},
        ValidatorCase{"NameIdeographicSpace", name_check, "\u3000", kNameEmpty},
        ValidatorCase{"NameAllAllowedCharacters", name_check, "My_source-2", std::nullopt},
        ValidatorCase{"NameDefaultLike", name_check, "jaffle_shop", std::nullopt},
        ValidatorCase{"NameLeadingSpace", name_check, " jaffle", kNameCharacters},
        ValidatorCase{"NameTrailingSpace", name_check, "jaffle ", kNameCharacters},
        ValidatorCase{"NameTwoWords", name_check, "my source", kNameCharacters},
        ValidatorCase{"NameDot", name_check, "my.source", kNameCharacters},
        ValidatorCase{"NameChinese", name_check, "数据源", kNameCharacters},
        ValidatorCase{"NameAccentedLetter", name_check, "café", kNameCharacters},
        ValidatorCase{"NameTrailingLineFeed", name_check, "source\n", kNameCharacters},
        // passwords: only blank is refused, and any answer is kept as typed
        ValidatorCase{"PasswordSingleSpace", password_check, " ", "密码不能为空"},
        ValidatorCase{"PasswordEmpty", password_check, "", "密码不能为空"},
        ValidatorCase{"PasswordIdeographicSpace", password_check, "\u3000", "密码不能为空"},
        ValidatorCase{"PasswordPadded", password_check, " s3cret ", std::nullopt},
        // ports: an optional "+", ASCII digits, 1 to 65535, nothing around it
        ValidatorCase{"Port", port_check, "5432", std::nullopt},
        ValidatorCase{"PortPlus", port_check, "+3306", std::nullopt},
        ValidatorCase{"PortLeadingZero", port_check, "05432", std::nullopt},
        ValidatorCase{"PortManyLeadingZeros", port_check, "000000000000000000001", std::nullopt},
        ValidatorCase{"PortHighest", port_check, "65535", std::nullopt},
        ValidatorCase{"PortLowest", port_check, "1", std::nullopt}, ValidatorCase{"PortZero", port_check, "0", kPort},
        ValidatorCase{"PortDoubleZero", port_check, "00", kPort},
        ValidatorCase{"PortPlusZero", port_check, "+0", kPort}, ValidatorCase{"PortLonePlus", port_check, "+", kPort},
        ValidatorCase{"PortEmpty", port_check, "", kPort}, ValidatorCase{"PortTooHigh", port_check, "65536", kPort},
        ValidatorCase{"PortHuge", port_check, "99999999999999999999999", kPort},
        ValidatorCase{"PortTrailingSpace", port_check, "5432 ", kPort},
        ValidatorCase{"PortLeadingSpace", port_check, " 5432", kPort},
        ValidatorCase{"PortMinus", port_check, "-5432", kPort},
        ValidatorCase{"PortDoublePlus", port_check, "++5432", kPort},
        ValidatorCase{"PortFullwidthDigits", port_check, "５４３２", kPort},
        ValidatorCase{"PortLetters", port_check, "54a", kPort}),
    [](const auto& info) { return info.param.name; });

// A symlink to a regular file passes, so the link is followed; a link to a missing target fails as
// a missing file, a directory gets its own message, and the empty answer counts as a missing file.
TEST(CredentialsPathValidator, WantsAnExistingRegularFile) {
    test_support::TempTree tree;
    const auto file = tree.file("key.json", "{}");
    const auto dir = tree.dir("keys");
    const auto link = tree.symlink("link.json", file);
    const auto dangling = tree.symlink("dangling.json", tree.path("gone.json"));
    EXPECT_EQ(init::credentials_path_validator(file.string()), std::nullopt);
    EXPECT_EQ(init::credentials_path_validator(link.string()), std::nullopt);
    EXPECT_EQ(init::credentials_path_validator(dir.string()), "路径不是文件");
    EXPECT_EQ(init::credentials_path_validator(tree.path("missing.json").string()), "文件不存在");
    EXPECT_EQ(init::credentials_path_validator(dangling.string()), "文件不存在");
    EXPECT_EQ(init::credentials_path_validator(""), "文件不存在");
    // The answer is the path as typed: blanks around it are part of it.
    EXPECT_EQ(init::credentials_path_validator(file.string() + " "), "文件不存在");
}

// Equal addresses from two calls show that NAME_REGEX hands out one shared object rather than
// compiling per call. The anchors make a bad character at either end fail the whole match, and
// is_match returns a wrapper that is dereferenced for the bool.
TEST(NameRegex, IsCompiledOnceAndAnchoredAtBothEnds) {
    EXPECT_EQ(&init::NAME_REGEX(), &init::NAME_REGEX());
    EXPECT_EQ(init::NAME_REGEX().pattern(), "^[a-zA-Z0-9_-]+$");
    EXPECT_TRUE(*init::NAME_REGEX().is_match("a-b_C9"));
    EXPECT_FALSE(*init::NAME_REGEX().is_match("ok!"));
    EXPECT_FALSE(*init::NAME_REGEX().is_match("!ok"));
}

}  // namespace

namespace {

using kivi_cli::commands::init::split_answer_list;

// Unlike split_model_paths_answer, this split has no "no answer" state, so a blank answer gives an
// empty list.
struct SplitCase {
    const char* name;
    std::string answer;
    std::vector<std::string> expected;
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class SplitAnswerList : public testing::TestWithParam<SplitCase> {};

// split_answer_list splits on commas, trims each entry of white space and drops empty entries,
// keeping the rest in the order typed.
TEST_P(SplitAnswerList, KeepsTrimmedNonEmptyEntriesInOrder) {
    EXPECT_EQ(split_answer_list(GetParam().answer), GetParam().expected);
}

// No name generator is given, so the tests are numbered and the case names serve only the PrintTo
// output.
INSTANTIATE_TEST_SUITE_P(Cases, SplitAnswerList,
                         testing::Values(SplitCase{"empty answer", "", {}}, SplitCase{"blanks only", "  \t ", {}},
                                         SplitCase{"commas only", " , ,, ", {}},
                                         SplitCase{"one entry", "./semantic_layer", {"./semantic_layer"}},
                                         SplitCase{"blanks around and an empty piece", "  a ,, b/c  ,", {"a", "b/c"}},
                                         SplitCase{"inner blanks kept", " my models , x", {"my models", "x"}},
                                         // U+3000 IDEOGRAPHIC SPACE and U+00A0 NO-BREAK SPACE are white space too.
                                         SplitCase{"unicode white space", "\u3000a\u00a0,\u3000", {"a"}}));

}  // namespace

}  // namespace unit_commands_init_prompts_test
