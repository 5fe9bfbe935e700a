// Creating kiv.yml with its questions answered on a pseudo-terminal, through
// the project_file_probe program. stdout goes to a file, so what the screen
// shows is stderr: the questions and the warnings.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/pty_driver.hpp"
#include "support/temp_tree.hpp"
#include "utils/config.hpp"

namespace unit_commands_init_project_file_creation_pty_test {

namespace {

using kivi_cli::utils::config::KiviConfig;
using kivi_cli::utils::config::ProjectContext;
using test_support::PtyKey;
using test_support::PtyOptions;
using test_support::PtyProcess;
using Paths = std::vector<std::string>;

// Exact prompt texts to wait for on the screen. The paths prompt may be followed by a suggested
// default in brackets.
constexpr std::string_view kQuestion = "选择您想要为语义模型创建的 dbt 模型路径:";
constexpr std::string_view kPathsQuestion = "输入您的 dbt 模型路径（逗号分隔）:";

constexpr std::string_view kJaffleShop =
    "name: jaffle_shop\n"
    "models:\n"
    "  jaffle_shop:\n"
    "    +materialized: view\n"
    "    staging:\n"
    "      +schema: stg\n"
    "    marts:\n"
    "      +materialized: table\n";

// Pieces of stdout; each test's expected stdout is built from them in the order the probe prints.
const std::string kFoundLine =
    "\n\nℹ️ 在 dbt_project.yml 中找到潜在的模型配置（加上一个 '自定义' 选项）:\n\n";
const std::string kManualLine =
    "\nℹ️ 没有创建 dbt-derived 项目上下文. 继续手动模型路径配置...\n";
const std::string kCreatedLine = "✅ Created kiv.yml at kiv.yml\n";

class ProjectFileOnTerminal : public testing::Test {
protected:
    // Runs the probe in the project directory for kiv.yml there.
    PtyProcess& start(std::vector<std::string> args) {
        PtyOptions options;
        // The probe gets the kiv.yml path and then the test's arguments. As the written contexts
        // show, these become the data source name, the database and an optional schema.
        options.argv = {PROJECT_FILE_PROBE, "kiv.yml"};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        auto env = test_support::current_environment();
        // TERM and NO_COLOR are set and CLICOLOR_FORCE is removed, so the screen text can be
        // matched without colour codes.
        env["TERM"] = "xterm";
        env["NO_COLOR"] = "1";
        env.erase("CLICOLOR_FORCE");
        options.env = env;
        options.cwd = tree_.root();
        // stdout goes to a file, so only stderr reaches the terminal screen.
        options.stdout_file = tree_.path("stdout.txt");
        // emplace replaces any process already held, so pty_ always refers to the last one
        // started.
        pty_.emplace(std::move(options));
        return *pty_;
    }

    void expect_exit(int code) {
        const auto status = pty_->wait_exit();
        ASSERT_TRUE(status.has_value()) << pty_->text();
        EXPECT_TRUE(status->exited) << pty_->text();
        EXPECT_EQ(status->code, code) << pty_->text();
    }

    // Loads the written kiv.yml and checks that nothing was set at top level, so all settings sit
    // in the projects list.
    std::vector<ProjectContext> written_projects() const {
        auto config = KiviConfig::load(tree_.path("kiv.yml"));
        EXPECT_TRUE(config) << config.error().outermost();
        if (!config) return {};
        EXPECT_EQ(config->data_source_name, std::nullopt);
        EXPECT_EQ(config->model_paths, std::nullopt);
        return config->projects.value_or(std::vector<ProjectContext>{});
    }

    // Expected context, with data source warehouse and model_paths and semantic_model_paths both
    // set to the same paths.
    static ProjectContext context(std::optional<std::string> schema, std::string database, std::optional<Paths> paths) {
        ProjectContext context;
        context.data_source_name = "warehouse";
        context.schema = std::move(schema);
        context.database = std::move(database);
        context.model_paths = paths;
        context.semantic_model_paths = paths;
        return context;
    }

    // dbt_project.yml with the jaffle_shop groups, each with its folder.
    void jaffle_shop(std::string_view more = "") const {
        tree_.file("dbt_project.yml", std::string(kJaffleShop) + std::string(more));
        tree_.dir("models/staging");
        tree_.dir("models/marts");
    }

    test_support::TempTree tree_;
    std::optional<PtyProcess> pty_;
};

TEST_F(ProjectFileOnTerminal, PickedGroupBecomesTheOnlyContext) {
    jaffle_shop();
    PtyProcess& pty = start({"warehouse", "analytics", "public"});
    ASSERT_TRUE(
        pty.wait_for_screen("使用空格选择, 按回车确认. '自定义手动配置' 绕过 dbt-derived 上下文进行手动路径输入."));
    const std::string screen = pty.screen().text();
    // Groups are listed by name, marts before staging, although dbt_project.yml lists staging
    // first. Each group takes its own +schema if it has one (stg for staging) and otherwise the
    // given schema public, and the manual option comes last.
    EXPECT_NE(screen.find("jaffle_shop (schema: public, db: analytics, paths: [models])\n"
                          "  [ ] jaffle_shop.marts (schema: public, db: analytics, paths: [models/marts])\n"
                          "  [ ] jaffle_shop.staging (schema: stg, db: analytics, paths: [models/staging])\n"
                          "  [ ] 自定义手动配置"),
              std::string::npos)
        << screen;
    // Two Down presses move from jaffle_shop past marts to staging; Space marks it and Enter
    // confirms.
    pty.press(PtyKey::Down);
    pty.press(PtyKey::Down);
    pty.press(PtyKey::Space);
    pty.press(PtyKey::Enter);
    expect_exit(0);
    EXPECT_EQ(pty.stdout_text(), kFoundLine + kCreatedLine);
    // Only the marked group becomes a context, with its own schema and its own path.
    EXPECT_EQ(written_projects(), std::vector{context("stg", "analytics", Paths{"models/staging"})});
}

TEST_F(ProjectFileOnTerminal, ManualOptionWinsOverPickedGroupsAndSuggestsTheModelPaths) {
    jaffle_shop("model-paths: [\"models\", \"other_models\"]\n");
    PtyProcess& pty = start({"warehouse", "analytics"});
    ASSERT_TRUE(pty.wait_for_screen(kQuestion));
    // jaffle_shop is marked as well, yet the manual option marked next overrides it.
    pty.press(PtyKey::Space);  // jaffle_shop
    pty.press(PtyKey::End);
    pty.press(PtyKey::Space);  // the manual option
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for_screen(std::string(kPathsQuestion) + " [models,other_models]"));
    ASSERT_TRUE(pty.wait_for_screen("示例: `models`, `models/mart`, 或 `models`（相对于 dbt 项目根）"));
    // Entries are split on commas and trimmed, and empty ones are dropped. The absolute path is
    // kept, with a warning on stderr.
    pty.type(" /abs/models ,, staging ");
    pty.press(PtyKey::Enter);
    expect_exit(0);
    EXPECT_EQ(pty.stdout_text(),
              kFoundLine + "自定义手动配置已选择. 继续手动模型路径配置...\n" + kManualLine +
                  "\nℹ️ 从 dbt_project.yml 全局 model-paths 建议模型路径: models,other_models\n" +
                  kCreatedLine);
    // The terminal shows stderr alone; its text keeps the emoji's variation selector.
    EXPECT_NE(
        pty.text().find(
            "⚠️ Warning: 绝对路径 '/abs/models' 提供给模型. 考虑使用相对于您的项目根的相对路径.\n"),
        std::string::npos)
        << pty.text();
    // Schema is nullopt because only two arguments were given and no group was used.
    EXPECT_EQ(written_projects(), std::vector{context(std::nullopt, "analytics", Paths{"/abs/models", "staging"})});
}

TEST_F(ProjectFileOnTerminal, NothingPickedLeadsToTheManualEntry) {
    jaffle_shop();
    PtyProcess& pty = start({"warehouse", "analytics", "public"});
    ASSERT_TRUE(pty.wait_for_screen(kQuestion));
    // Enter with nothing marked leads to the manual prompt, whose default is models.
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for_screen(std::string(kPathsQuestion) + " [models]"));
    // ',,' holds no path, so model_paths is written as an empty list, not the default.
    pty.type(",,");
    pty.press(PtyKey::Enter);
    expect_exit(0);
    EXPECT_EQ(pty.stdout_text(),
              kFoundLine + "没有选择 dbt 配置. 继续手动模型路径配置...\n" + kManualLine + kCreatedLine);
    EXPECT_EQ(written_projects(), std::vector{context("public", "analytics", Paths{})});
}

TEST_F(ProjectFileOnTerminal, CancelledChoiceIsReportedAndTheManualEntryFollows) {
    tree_.file("dbt_project.yml", "models:\n  shop:\n    +schema: s\n");
    tree_.dir("models");
    PtyProcess& pty = start({"warehouse", "analytics"});
    ASSERT_TRUE(pty.wait_for_screen(kQuestion));
    // Escape cancels the choice; the error is shown on the screen and the manual prompt follows.
    pty.press(PtyKey::Escape);
    ASSERT_TRUE(
        pty.wait_for_screen("在 dbt 配置选择期间发生错误: Operation was canceled by the user. 继续手动设置..."));
    ASSERT_TRUE(pty.wait_for_screen(kPathsQuestion));
    // Blank input leaves the paths unset (nullopt). Compare ',,', which gives an empty list, and a
    // bare Enter, which takes the offered default.
    pty.type("   ");
    pty.press(PtyKey::Enter);
    expect_exit(0);
    EXPECT_EQ(pty.stdout_text(), kFoundLine + kManualLine + kCreatedLine);
    EXPECT_EQ(written_projects(), std::vector{context(std::nullopt, "analytics", std::nullopt)});
}

TEST_F(ProjectFileOnTerminal, ModelsBlockWithoutGroupsOffersOnlyTheManualOption) {
    tree_.file("dbt_project.yml", "models: {}\n");
    PtyProcess& pty = start({"warehouse", "analytics", "public"});
    // models: {} has no groups, so the cursor starts on the manual option, the only entry.
    ASSERT_TRUE(pty.wait_for_screen("> [ ] 自定义手动配置"));
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(pty.wait_for_screen(kPathsQuestion));
    pty.press(PtyKey::Enter);
    expect_exit(0);
    EXPECT_EQ(pty.stdout_text(),
              "\n\nℹ️ 没有找到特定的 dbt 模型配置. 您可以选择 '自定义手动配置'.\n" +
                  kManualLine + kCreatedLine);
    EXPECT_EQ(written_projects(), std::vector{context("public", "analytics", Paths{"models"})});
}

// Without dbt_project.yml no choice is offered, and the paths prompt comes first with models as
// its default.
TEST_F(ProjectFileOnTerminal, WithoutDbtProjectTheDirectoriesAreTyped) {
    PtyProcess& pty = start({"warehouse", "analytics", "public"});
    ASSERT_TRUE(pty.wait_for_screen(std::string(kPathsQuestion) + " [models]"));
    pty.press(PtyKey::Enter);
    expect_exit(0);
    EXPECT_EQ(pty.stdout_text(), kManualLine + kCreatedLine);
    EXPECT_EQ(written_projects(), std::vector{context("public", "analytics", Paths{"models"})});
}

TEST_F(ProjectFileOnTerminal, CancelledPathQuestionWritesNothing) {
    PtyProcess& pty = start({"warehouse", "analytics"});
    ASSERT_TRUE(pty.wait_for_screen(kPathsQuestion));
    pty.press(PtyKey::Escape);
    // Escape on the paths prompt ends the probe with code 1 and prints the cancel error to stdout,
    // and no kiv.yml is created.
    expect_exit(1);
    EXPECT_EQ(pty.stdout_text(), kManualLine + "error: Operation was canceled by the user\n");
    EXPECT_FALSE(std::filesystem::exists(tree_.path("kiv.yml")));
}

}  // namespace

}  // namespace unit_commands_init_project_file_creation_pty_test
