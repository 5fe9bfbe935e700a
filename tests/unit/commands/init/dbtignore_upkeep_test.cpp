#include "commands/init/dbtignore_upkeep.hpp"

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/captured_output.hpp"
#include "support/temp_tree.hpp"

namespace unit_commands_init_dbtignore_upkeep_test {

namespace {

using kivi_cli::commands::init::update_dbtignore;
using kivi_cli::utils::config::ProjectContext;

class DbtignoreUpkeep : public testing::Test {
protected:
    // What one call left behind: ok tells whether the status held a value, error holds the
    // outermost message when it did not, and out and err hold the captured standard streams.
    struct Outcome {
        bool ok = false;
        std::string error;
        std::string out;
        std::string err;
    };

    Outcome update(std::optional<std::vector<std::string>> model_paths) {
        ProjectContext project;
        project.model_paths = std::move(model_paths);
        Outcome outcome;
        // The call runs inside captured_streams so that its printed lines can be compared exactly,
        // and the status is read inside the lambda because it only exists there.
        const auto streams = test_support::captured_streams([&] {
            auto status = update_dbtignore(tree_.root(), &project);
            outcome.ok = status.has_value();
            if (!status) outcome.error = status.error().outermost();
        });
        outcome.out = streams.out;
        outcome.err = streams.err;
        return outcome;
    }

    // Reads the file as raw bytes and returns nullopt when it cannot be opened, so the tests can
    // tell an absent file from an empty one.
    std::optional<std::string> dbtignore() const {
        std::ifstream in(tree_.path(".dbtignore"), std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string path() const { return tree_.path(".dbtignore").string(); }

    test_support::TempTree tree_;
};

TEST_F(DbtignoreUpkeep, AnAbsentFileIsCreatedWithThePattern) {
    const auto outcome = update(std::vector<std::string>{"models/"});
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(dbtignore(), "models/**/*.yml\n");
    // clang-format off
    EXPECT_EQ(outcome.out,
              "+ Adding pattern to .dbtignore: models/**/*.yml\n"
              "✅ .dbtignore 已更新 at " + path() + "\n");
    // clang-format on
    EXPECT_EQ(outcome.err, "");
}

TEST_F(DbtignoreUpkeep, APatternGoesOnANewLineAfterALastLineWithoutLineFeed) {
    tree_.file(".dbtignore", "target/");
    // The existing text has no final line feed, so one is written before the new pattern rather
    // than gluing it onto 'target/'.
    const auto outcome = update(std::vector<std::string>{"models"});
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(dbtignore(), "target/\nmodels/**/*.yml\n");
}

TEST_F(DbtignoreUpkeep, AKnownPatternWithBlanksAroundIsLeftAlone) {
    // Lines are compared after trimming blanks, so the indented pattern counts as present and the
    // file's bytes stay as they were.
    tree_.file(".dbtignore", "target/\n  models/**/*.yml  \n");
    const auto outcome = update(std::vector<std::string>{"models"});
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(dbtignore(), "target/\n  models/**/*.yml  \n");
    EXPECT_EQ(outcome.out,
              "= Pattern already in .dbtignore: models/**/*.yml\n"
              "ℹ️ .dbtignore 已经包含必要的模式, 或者没有新的模式被识别. 没有更改.\n");
}

TEST_F(DbtignoreUpkeep, PatternsFollowTheModelPathsInOrder) {
    tree_.file(".dbtignore", "models/**/*.yml\n");
    const auto outcome = update(std::vector<std::string>{" marts/ ", "", "models", "marts"});
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(dbtignore(), "models/**/*.yml\nmarts/**/*.yml\n");
    // clang-format off
    EXPECT_EQ(outcome.out,
              "+ Adding pattern to .dbtignore: marts/**/*.yml\n"
              "= Pattern already in .dbtignore: models/**/*.yml\n"
              "✅ .dbtignore 已更新 at " + path() + "\n");
    // clang-format on
}

TEST_F(DbtignoreUpkeep, ALoneSlashGivesNoPatternAndNoDefault) {
    // Dropping the slash from '/' leaves an empty path, so no pattern is made. Because a path was
    // given, the models default is not used either, and with no file present nothing is created.
    const auto outcome = update(std::vector<std::string>{"/"});
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(dbtignore(), std::nullopt);
    EXPECT_EQ(outcome.out,
              "ℹ️ 没有新的模式要添加, 并且 .dbtignore 不存在. 跳过 .dbtignore 创建.\n");
}

TEST_F(DbtignoreUpkeep, WithoutKivModelPathsDbtsModelPathsServe) {
    tree_.file("dbt_project.yml", "name: shop\nmodel-paths: ['  ', transform/]\n");
    // Entries of only blanks count as absent, so the paths fall back to dbt_project.yml's
    // model-paths. There the blank entry is skipped in the same way, and transform/ remains.
    const auto outcome = update(std::vector<std::string>{" ", ""});
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(dbtignore(), "transform/**/*.yml\n");
}

TEST_F(DbtignoreUpkeep, WithNoModelPathAnywhereModelsIsTheDefault) {
    tree_.file("dbt_project.yml", "name: shop\nmodel-paths: []\n");
    // With no kiv paths and an empty model-paths list, the default notice is printed before the
    // pattern line. rfind at position 0 checks that this text is a prefix of stdout.
    const auto outcome = update(std::nullopt);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(dbtignore(), "models/**/*.yml\n");
    EXPECT_EQ(
        outcome.out.rfind(
            "ℹ️ 在 kiv.yml 或 dbt_project.yml 中没有找到特定模型路径用于 .dbtignore. 默认到 "
            "'models/**/*.yml'.\n+ Adding pattern to .dbtignore: models/**/*.yml\n",
            0),
        0u)
        << outcome.out;
}

TEST_F(DbtignoreUpkeep, AFileThatCannotBeReadIsNeverReplaced) {
    // The byte after 'caf' is not valid UTF-8, so the file cannot be read as text. That is
    // reported on stderr, nothing goes to stdout, and the call still succeeds without touching the
    // file.
    const std::string latin1 = "# caf\xe9\ntarget/\n";
    tree_.file(".dbtignore", latin1);
    const auto outcome = update(std::vector<std::string>{"models"});
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(dbtignore(), latin1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "⚠️ Warning: 无法读取 .dbtignore at " + path() +
                               ": stream did not contain valid UTF-8. 文件保持不变.\n");
}

TEST_F(DbtignoreUpkeep, AWriteFailureEndsTheRun) {
    // A link into a folder that does not exist: nothing to read, nowhere to write.
    tree_.symlink(".dbtignore", tree_.path("missing/dbtignore"));
    const auto outcome = update(std::vector<std::string>{"models"});
    ASSERT_FALSE(outcome.ok);
    // The failed write ends the call with an error status. The add line is already on stdout, so
    // patterns are reported before the file is written.
    EXPECT_EQ(outcome.error, "无法写入 .dbtignore 到 " + path() + ": No such file or directory (os error 2)");
    EXPECT_EQ(outcome.out, "+ Adding pattern to .dbtignore: models/**/*.yml\n");
}

}  // namespace

}  // namespace unit_commands_init_dbtignore_upkeep_test
