// `kivi generate` and .dbtignore across runs: every semantic model the run
// meets among dbt's models is listed, whatever earlier runs left, and a line
// of kivi's never hides a dbt property file of the user's.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generate_fixture.hpp"
#include "support/command_summaries.hpp"
#include "support/git_check_ignore.hpp"
#include "support/text_match.hpp"

namespace e2e_generate_dbtignore_test {

namespace {

using generate_test::Column;
using generate_test::GenerateProject;
using generate_test::Node;
using generate_test::RunOutcome;
using generate_test::succeeded;
using kivi_test::contains;
using kivi_test::generate_summary;

void shop_project(const GenerateProject& p) {
    p.write("kiv.yml", "projects:\n  - name: shop\n    model_paths: [models]\n");
    p.write("dbt_project.yml", "name: shop\nmodel-paths: [models]\n");
    p.write("models/marts/orders.sql", "select 1");
    p.write("models/staging/stg_orders.sql", "select 2");
    p.catalog({Node{"model.shop.orders", "orders", {Column{"amount", "numeric"}}},
               Node{"model.shop.stg_orders", "stg_orders", {Column{"status", "text"}, Column{"gone", "text"}}}});
}

const std::string kOrdersHeld =
    "ℹ️ 保留已存在的文件 '{file}': dbt 属性文件占据了模型 'orders' 的位置, 未生成语义模型. 在 kiv.yml "
    "中设置单独的语义模型目录 (semantic_model_paths) 可为它提供位置.\n";

std::string held_message(const GenerateProject& p) {
    std::string message = kOrdersHeld;
    message.replace(message.find("{file}"), 6, p.shown("models/marts/orders.yml"));
    return message;
}

// The user replaces kivi's file by a property file of dbt's at the same
// path: the next run takes out kivi's line, so that dbt reads the user's
// file again, and says why the model has no file.
TEST(GenerateDbtignore, AStaleLineOverAPropertyFileIsTakenOut) {
    GenerateProject p;
    shop_project(p);
    p.write(".dbtignore", "target/\n# mine");
    ASSERT_TRUE(succeeded(p.run({})));
    ASSERT_EQ(p.read(".dbtignore"), "target/\n# mine\nmodels/marts/orders.yml\nmodels/staging/stg_orders.yml\n");

    const std::string properties =
        "version: 2\nmodels:\n  - name: orders\n    columns:\n      - name: amount\n        tests: [not_null]\n";
    p.write("models/marts/orders.yml", properties);
    const RunOutcome run = p.run({});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    EXPECT_TRUE(contains(run.terminal, held_message(p))) << run.terminal;
    EXPECT_FALSE(contains(run.terminal, "无法解析")) << run.terminal;
    // clang-format off
    EXPECT_TRUE(run.out.ends_with(
        "\n✨ 处理 SQL 文件并生成/更新 YamlModels...\n"
        "- Removing pattern from .dbtignore: models/marts/orders.yml\n"
        "✅ .dbtignore 已更新 at " + p.shown(".dbtignore") + "\n" +
        generate_summary(2, 0, 0, 0, true)))
        << run.out;
    // clang-format on
    EXPECT_EQ(p.read("models/marts/orders.yml"), properties);
    EXPECT_EQ(p.read(".dbtignore"), "target/\n# mine\nmodels/staging/stg_orders.yml\n");
    EXPECT_EQ(
        kivi_test::ignored_by_rules(p.read(".dbtignore"), {"models/marts/orders.yml", "models/staging/stg_orders.yml"}),
        std::set<std::string>{"models/staging/stg_orders.yml"});

    // Told again on the next run, with .dbtignore left as it is.
    const RunOutcome again = p.run({});
    ASSERT_TRUE(succeeded(again)) << again.terminal;
    EXPECT_TRUE(contains(again.terminal, held_message(p))) << again.terminal;
    EXPECT_FALSE(contains(again.out, ".dbtignore")) << again.out;
    EXPECT_EQ(p.read(".dbtignore"), "target/\n# mine\nmodels/staging/stg_orders.yml\n");
}

struct LostLinesCase {
    const char* name;
    bool column_gone;       // the catalog loses a column: stg_orders is updated, orders kept
    std::string dbtignore;  // what is left of it before the run
};

// Lines lost to an interrupted run, to two runs at once or to a .dbtignore
// that could not be read come back with the next complete run, for the
// files it keeps and updates as for those it creates.
TEST(GenerateDbtignore, LostLinesComeBackWithTheNextRun) {
    for (const LostLinesCase& c : {
             LostLinesCase{"all lost, files kept", false, ""},
             LostLinesCase{"one lost, files kept", false, "models/staging/stg_orders.yml\n"},
             LostLinesCase{"all lost, one file updated", true, "target/"},
         }) {
        SCOPED_TRACE(c.name);
        GenerateProject p;
        shop_project(p);
        ASSERT_TRUE(succeeded(p.run({})));
        p.write(".dbtignore", c.dbtignore);
        if (c.column_gone) {
            p.catalog({Node{"model.shop.orders", "orders", {Column{"amount", "numeric"}}},
                       Node{"model.shop.stg_orders", "stg_orders", {Column{"status", "text"}}}});
        }
        const RunOutcome run = p.run({});
        ASSERT_TRUE(succeeded(run)) << run.terminal;
        EXPECT_FALSE(contains(run.out, "生成新的语义模型")) << run.out;
        EXPECT_EQ(contains(run.out, "Updated existing semantic model"), c.column_gone) << run.out;
        EXPECT_FALSE(contains(run.out, "Pattern already")) << run.out;
        const std::set<std::string> ignored = kivi_test::ignored_by_rules(
            p.read(".dbtignore"), {"models/marts/orders.yml", "models/staging/stg_orders.yml"});
        EXPECT_EQ(ignored, (std::set<std::string>{"models/marts/orders.yml", "models/staging/stg_orders.yml"}));
        EXPECT_TRUE(p.read(".dbtignore").starts_with(c.dbtignore));
        EXPECT_TRUE(contains(run.out, "+ Adding pattern to .dbtignore: models/marts/orders.yml\n")) << run.out;

        // Nothing lost: nothing to tell.
        const RunOutcome again = p.run({});
        ASSERT_TRUE(succeeded(again)) << again.terminal;
        EXPECT_FALSE(contains(again.out, ".dbtignore")) << again.out;
    }
}

}  // namespace

}  // namespace e2e_generate_dbtignore_test
