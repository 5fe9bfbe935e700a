// `kivi generate` in a project file with several project contexts: every
// context is served, each SQL file once, with the defaults of the context it
// belongs to and into that context's place.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generate_fixture.hpp"
#include "support/command_summaries.hpp"
#include "support/text_match.hpp"

namespace e2e_generate_contexts_test {

namespace {

using generate_test::Column;
using generate_test::GenerateProject;
using generate_test::Node;
using generate_test::RunOutcome;
using generate_test::succeeded;
using kivi_test::contains;
using kivi_test::generate_summary;

// Two dbt groups, as init writes them when both are chosen: each context's
// models beside their SQL files by default.
const std::string kTwoGroups =
    "projects:\n"
    "  - name: shop\n    schema: analytics\n    model_paths: [models/marts]\n    semantic_model_paths: [models/marts]\n"
    "  - name: shop\n    schema: stg\n    model_paths: [models/staging]\n    semantic_model_paths: [models/staging]\n";

// The same groups with folders of their own.
const std::string kTwoFolders =
    "projects:\n"
    "  - name: shop\n    schema: analytics\n    model_paths: [models/marts]\n    semantic_model_paths: [semantic/marts]\n"
    "  - name: shop\n    schema: stg\n    model_paths: [models/staging]\n    semantic_model_paths: [semantic/staging]\n";

// Each model lives in the schema of its group.
void two_groups(const GenerateProject& p, const std::string& kiv_yml) {
    // The project file under test is the caller's text, so both YAML layouts share the SQL files,
    // dbt project and catalog written below.
    p.write("kiv.yml", kiv_yml);
    // dbt's model-paths is the whole models folder, so both group folders lie under it; the
    // .dbtignore check in the next test relies on this.
    p.write("dbt_project.yml", "name: shop\nmodel-paths: [models]\n");
    p.write("models/marts/orders.sql", "select 1");
    p.write("models/staging/stg_orders.sql", "select 2");
    // Each node's schema equals the schema of the context its SQL file belongs to, so the
    // generated files are expected to omit it, as kOrdersYml and kStgOrdersYml show.
    p.catalog({
        Node{"model.shop.marts.orders", "orders", {Column{"amount", "numeric"}}, "analytics"},
        Node{"model.shop.staging.stg_orders", "stg_orders", {Column{"status", "text"}}, "stg"},
    });
}

// Each file leaves out the schema of its own context.
const std::string kOrdersYml =
    "name: orders\ndatabase: warehouse\nmeasures:\n"
    "  - name: amount\n    description: \"{DESCRIPTION_NEEDED}.\"\n    type: numeric\n";
// The case table compares this with EXPECT_EQ, so any change to key order, quoting or the
// placeholder description in generated output fails those cases.
const std::string kStgOrdersYml =
    "name: stg_orders\ndatabase: warehouse\ndimensions:\n"
    "  - name: status\n    description: \"{DESCRIPTION_NEEDED}.\"\n    type: text\n";

// One row of the table-driven test below: a project file, the command arguments, and what the run
// must print and write.
struct ContextsCase {
    const char* name;
    std::string kiv_yml;
    // Arguments after the command; empty means every context is scanned with its own defaults.
    std::vector<std::string> args;
    std::string places;                 // the lines that tell where the models go; {P}: the project
    std::optional<std::string> orders;  // where the orders model goes; none: not generated
    std::optional<std::string> stg_orders;
    std::vector<std::string> not_made;  // no file or folder there
};

// Each case writes both SQL files and the catalog, runs generate once, then checks the printed
// output places, the summary counts, the exact file texts and the paths that must stay absent.
TEST(GenerateContexts, EachFileGoesToThePlaceOfItsContextWithItsDefaults) {
    // Printed instead of a base folder when the models go beside their SQL files, as with an empty
    // --target-semantic-file.
    const std::string beside = "ℹ️ 语义模型输出设置为与 SQL 文件并行。\n";
    for (const ContextsCase& c : {
             // "models/marts/staging" in not_made catches the staging model being nested under the
             // first context's folder instead of its own.
             ContextsCase{"two groups beside their SQL files",
                          kTwoGroups,
                          {},
                          "➡️ 语义模型输出基础目录: {P}/models/marts\n"
                          "➡️ 语义模型输出基础目录: {P}/models/staging\n",
                          "models/marts/orders.yml",
                          "models/staging/stg_orders.yml",
                          {"models/marts/staging"}},
             ContextsCase{"--path of the second group",
                          kTwoGroups,
                          {"--path", "models/staging"},
                          "➡️ 语义模型输出基础目录: {P}/models/staging\n",
                          std::nullopt,
                          "models/staging/stg_orders.yml",
                          {"models/marts/staging", "models/marts/orders.yml"}},
             ContextsCase{"folders of their own",
                          kTwoFolders,
                          {},
                          "➡️ 语义模型输出基础目录: {P}/semantic/marts\n"
                          "➡️ 语义模型输出基础目录: {P}/semantic/staging\n",
                          "semantic/marts/orders.yml",
                          "semantic/staging/stg_orders.yml",
                          {"models/marts/orders.yml"}},
             ContextsCase{"--path of the second group's file",
                          kTwoFolders,
                          {"--path", "models/staging/stg_orders.sql"},
                          "➡️ 语义模型输出基础目录: {P}/semantic/staging\n",
                          std::nullopt,
                          "semantic/staging/stg_orders.yml",
                          {"semantic/marts"}},
             ContextsCase{"--target-semantic-file for every context",
                          kTwoFolders,
                          {"--target-semantic-file", "out"},
                          "➡️ 语义模型输出基础目录: {P}/out\n",
                          "out/marts/orders.yml",
                          "out/staging/stg_orders.yml",
                          {"semantic"}},
             ContextsCase{"an empty --target-semantic-file",
                          kTwoFolders,
                          {"--target-semantic-file="},
                          beside,
                          "models/marts/orders.yml",
                          "models/staging/stg_orders.yml",
                          {"semantic"}},
         }) {
        // Names the case in every failure message from this iteration.
        SCOPED_TRACE(c.name);
        // A fresh project per case, so files left by one case cannot satisfy the checks of the
        // next.
        GenerateProject p;
        two_groups(p, c.kiv_yml);
        const RunOutcome run = p.run(c.args);
        // ASSERT returns from the whole test body, so a failed run also skips the remaining cases.
        ASSERT_TRUE(succeeded(run)) << run.terminal;
        std::string places = c.places;
        // Replaces every "{P}" (3 characters) with the project directory; the two-group cases hold
        // it twice, once per line.
        for (std::size_t at; (at = places.find("{P}")) != std::string::npos;) places.replace(at, 3, p.dir().string());
        // The place lines must sit exactly between these two headers, so an extra, missing or
        // reordered line fails the case.
        EXPECT_TRUE(contains(run.out, "\n⚙️ 确定语义模型输出的基础目录...\n" + places +
                                          "\n✨ 处理 SQL 文件并生成/更新 YamlModels...\n"))
            << run.out;
        // With both models made this is 2; with a --path narrowing to one group it is 1, used for
        // the summary's first two counts.
        const unsigned made = (c.orders ? 1 : 0) + (c.stg_orders ? 1 : 0);
        EXPECT_TRUE(contains(run.out, generate_summary(made, made, 0, 0, true))) << run.out;
        // nullopt means the case expects no orders model, so its text is not read.
        if (c.orders) {
            EXPECT_EQ(p.read(*c.orders), kOrdersYml);
        }
        if (c.stg_orders) {
            EXPECT_EQ(p.read(*c.stg_orders), kStgOrdersYml);
        }
        // Each listed path must be missing; streaming the path shows which one exists.
        for (const std::string& path : c.not_made) EXPECT_FALSE(p.exists(path)) << path;
    }
}

TEST(GenerateContexts, TheModelPathsOfEveryContextAreScannedAndListedOnce) {
    GenerateProject p;
    two_groups(p, kTwoGroups);
    // No arguments, so the SQL files come from scanning every context's model paths.
    const RunOutcome run = p.run({});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    // clang-format off
    EXPECT_TRUE(contains(run.out,
                         "\n⚙️ 确定要处理的 SQL 文件...\n"
                         "ℹ️ 没有从 path_arg 获取 SQL 文件。基于 kiv.yml model_paths 扫描: [\"models/marts\", \"models/staging\"]\n"
                         "✅ 找到 2 个 SQL 模型文件用于潜在的生成/更新。\n"))
        << run.out;
    // clang-format on
    // Both new files lie among dbt's models.
    EXPECT_EQ(p.read(".dbtignore"), "models/marts/orders.yml\nmodels/staging/stg_orders.yml\n");
}

// Three groups, three kinds of place: each told once, in the order of the
// contexts, and each model written there.
TEST(GenerateContexts, ThreeContextsEachWriteTheirOwnModels) {
    // The third context has no schema and no semantic_model_paths, so its model goes beside its
    // SQL file, printed as the beside line.
    GenerateProject p;
    two_groups(p, kTwoFolders + "  - name: shop\n    model_paths: [models/core]\n");
    p.write("models/core/customers.sql", "select 3");
    // The customers node is given no schema, unlike the other two.
    p.catalog({
        Node{"model.shop.marts.orders", "orders", {Column{"amount", "numeric"}}, "analytics"},
        Node{"model.shop.staging.stg_orders", "stg_orders", {Column{"status", "text"}}, "stg"},
        Node{"model.shop.core.customers", "customers", {Column{"name", "text"}}},
    });
    // The expected output lists customers first even though its context comes last, and adds only
    // models/core/customers.yml to .dbtignore, since the semantic/ files lie outside dbt's models
    // folder.
    const RunOutcome run = p.run({});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    // clang-format off
    EXPECT_TRUE(contains(run.out,
                         "ℹ️ 没有从 path_arg 获取 SQL 文件。基于 kiv.yml model_paths 扫描: [\"models/marts\", \"models/staging\", \"models/core\"]\n"
                         "✅ 找到 3 个 SQL 模型文件用于潜在的生成/更新。\n"
                         "\n⚙️ 确定语义模型输出的基础目录...\n"
                         "➡️ 语义模型输出基础目录: " + p.shown("semantic/marts") + "\n"
                         "➡️ 语义模型输出基础目录: " + p.shown("semantic/staging") + "\n"
                         "ℹ️ 语义模型输出设置为与 SQL 文件并行。\n"
                         "\n✨ 处理 SQL 文件并生成/更新 YamlModels...\n"
                         "   ✨ 生成新的语义模型: " + p.shown("models/core/customers.yml") + "\n"
                         "   ✨ 生成新的语义模型: " + p.shown("semantic/marts/orders.yml") + "\n"
                         "   ✨ 生成新的语义模型: " + p.shown("semantic/staging/stg_orders.yml") + "\n"
                         "+ Adding pattern to .dbtignore: models/core/customers.yml\n"
                         "✅ .dbtignore 已更新 at " + p.shown(".dbtignore") + "\n" +
                         generate_summary(3, 3, 0, 0, true)))
        << run.out;
    // clang-format on
    EXPECT_EQ(p.read("semantic/staging/stg_orders.yml"), kStgOrdersYml);
    // Only the head of the customers file is checked, not its whole text.
    EXPECT_TRUE(
        contains(p.read("models/core/customers.yml"), "name: customers\ndatabase: warehouse\nschema: analytics\n"));
}

// Without `projects`, the top-level lists say where the models are, as they
// do for parse and deploy.
TEST(GenerateContexts, WithoutProjectsTheTopLevelListsAreTheOneContext) {
    GenerateProject p;
    // Only the staging folder is listed, so the marts SQL file is never scanned.
    two_groups(p, "model_paths: [models/staging]\nsemantic_model_paths: [semantic]\n");
    const RunOutcome run = p.run({});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    EXPECT_TRUE(contains(
        run.out,
        "ℹ️ 没有从 path_arg 获取 SQL 文件。基于 kiv.yml model_paths 扫描: [\"models/staging\"]\n"))
        << run.out;
    // The single base folder is semantic, and the file below keeps its staging subfolder:
    // semantic/staging/stg_orders.yml.
    EXPECT_TRUE(contains(run.out, "➡️ 语义模型输出基础目录: " + p.shown("semantic") + "\n")) << run.out;
    EXPECT_TRUE(contains(run.out, generate_summary(1, 1, 0, 0, true))) << run.out;
    EXPECT_TRUE(contains(p.read("semantic/staging/stg_orders.yml"), "name: stg_orders\n"));
    // orders.sql lies outside the one context, so nothing is written for it.
    EXPECT_FALSE(p.exists("models/marts/orders.yml"));
}

// One ordering of two overlapping contexts and where the shared model must land.
struct OverlapCase {
    const char* name;
    std::string kiv_yml;
    std::string stg_orders;  // where the one model of both contexts goes
    // The place the other context would have used; it must not exist, proving the file was served
    // only once.
    std::string not_made;
};

// A SQL file that the model paths of two contexts hold belongs to the first
// of them and is generated once.
TEST(GenerateContexts, AFileOfTwoContextsIsServedOnceByTheFirst) {
    // Covers every SQL file with no schema and no semantic folder, so its models go beside their
    // SQL files.
    const std::string all = "  - name: shop\n    model_paths: [models]\n";
    const std::string staging =
        "  - name: shop\n    schema: stg\n    model_paths: [models/staging]\n    semantic_model_paths: [semantic]\n";
    for (const OverlapCase& c : {
             // Wider first: stg_orders goes beside its SQL file and semantic is never created;
             // narrower first: it goes under semantic and no beside file is made.
             OverlapCase{"the wider context first", "projects:\n" + all + staging, "models/staging/stg_orders.yml",
                         "semantic"},
             OverlapCase{"the narrower context first", "projects:\n" + staging + all, "semantic/staging/stg_orders.yml",
                         "models/staging/stg_orders.yml"},
         }) {
        SCOPED_TRACE(c.name);
        GenerateProject p;
        two_groups(p, c.kiv_yml);
        const RunOutcome run = p.run({});
        ASSERT_TRUE(succeeded(run)) << run.terminal;
        // Two files, not three: the file both contexts hold is counted once.
        EXPECT_TRUE(contains(run.out, "✅ 找到 2 个 SQL 模型文件用于潜在的生成/更新。\n")) << run.out;
        EXPECT_TRUE(contains(run.out, generate_summary(2, 2, 0, 0, true))) << run.out;
        EXPECT_TRUE(contains(p.read(c.stg_orders), "name: stg_orders\n"));
        // orders.sql is held only by the wide context, so in both orders it lands beside its SQL
        // file.
        EXPECT_TRUE(p.exists("models/marts/orders.yml"));
        EXPECT_FALSE(p.exists(c.not_made));
    }
}

// A group two levels deep, its models beside their SQL files as init sets
// it: each file goes into its own folder, not into a copy of it.
TEST(GenerateContexts, AGroupTwoLevelsDeepKeepsEachFileInItsFolder) {
    GenerateProject p;
    // Model and semantic paths are the same folder two levels deep.
    p.write("kiv.yml",
            "projects:\n  - name: hubspot\n    model_paths: [models/staging/tmp]\n"
            "    semantic_model_paths: [models/staging/tmp]\n");
    p.write("dbt_project.yml", "name: hubspot\nmodel-paths: [models]\n");
    p.write("models/staging/tmp/stg_deals.sql", "select 1");
    // A subfolder below the group folder, to check that nested files keep their own folder too.
    p.write("models/staging/tmp/daily/stg_days.sql", "select 2");
    // Node ids follow the folder path, including the tmp and daily levels.
    p.catalog({Node{"model.hubspot.staging.tmp.stg_deals", "stg_deals", {Column{"id", "integer"}}},
               Node{"model.hubspot.staging.tmp.daily.stg_days", "stg_days", {Column{"id", "integer"}}}});
    const RunOutcome run = p.run({});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    EXPECT_TRUE(contains(run.out, generate_summary(2, 2, 0, 0, true))) << run.out;
    EXPECT_TRUE(p.exists("models/staging/tmp/stg_deals.yml"));
    EXPECT_TRUE(p.exists("models/staging/tmp/daily/stg_days.yml"));
    // No staging copy may appear inside the group folder, at either level.
    EXPECT_FALSE(p.exists("models/staging/tmp/staging"));
    EXPECT_FALSE(p.exists("models/staging/tmp/daily/staging"));
}

}  // namespace

}  // namespace e2e_generate_contexts_test
