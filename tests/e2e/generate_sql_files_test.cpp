// Which SQL files `kivi generate` takes: --path, the project file's model
// paths (wildcards and blank entries included), dbt's model-paths.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generate_fixture.hpp"
#include "support/text_match.hpp"

namespace e2e_generate_sql_files_test {

namespace {

using generate_test::Column;
using generate_test::GenerateProject;
using generate_test::Node;
using generate_test::RunOutcome;
using generate_test::succeeded;
using kivi_test::contains;

// The line that opens the scan of kiv.yml model_paths; the run prints the paths right after it as
// a list, e.g. ["models"], so tests append that list to check which entries were read.
const std::string kStageTwo = "ℹ️ 没有从 path_arg 获取 SQL 文件。基于 kiv.yml model_paths 扫描: ";
// Printed only when neither --path nor kiv.yml model_paths gave SQL files and the run falls back
// to dbt_project.yml model-paths; tests use its presence or absence to tell whether this third
// stage was reached.
const std::string kStageThree =
    "ℹ️ 没有从 path_arg 获取 SQL 文件，kiv.yml 中也没有 model_paths（或它们为空）。使用 dbt_project.yml model-paths "
    "作为回退。\n";

// Three models in three folders, each with its SQL file, and a text file that is not a model.
void three_models(const GenerateProject& p, const std::string& kiv_project) {
    // kiv_project is appended beneath the shop entry as written, so an empty string leaves the
    // project with no model_paths key at all, which sends the search past stage two.
    p.write("kiv.yml", "projects:\n  - name: shop\n" + kiv_project);
    // dbt lists both models and marts, so a fallback to dbt's paths finds all three SQL files,
    // while kiv.yml's model_paths: [models] finds only two.
    p.write("dbt_project.yml", "name: shop\nmodel-paths: [\"models\", \"marts\"]\n");
    p.write("models/staging/stg_orders.sql", "select 1");
    // The catalog below also has a notes node, so a missing notes.yml shows the file was dropped
    // for its extension, not for a missing catalog entry.
    p.write("models/staging/notes.txt", "not a model");
    p.write("models/core/orders.sql", "select 2");
    p.write("marts/revenue.sql", "select 3");
    p.catalog({Node{"model.shop.stg_orders", "stg_orders", {Column{"id", "integer"}}},
               Node{"model.shop.orders", "orders", {Column{"id", "integer"}}},
               Node{"model.shop.revenue", "revenue", {Column{"id", "integer"}}},
               Node{"model.shop.notes", "notes", {Column{"id", "integer"}}}});
}

// Paths relative to the project folder: those the run must have written and those it must not
// have.
struct Expected {
    std::vector<std::string> written;
    std::vector<std::string> not_written;
};

// Checks existence only, not content; each failed expectation names its file.
void expect_files(const GenerateProject& p, const Expected& expected) {
    for (const auto& file : expected.written) EXPECT_TRUE(p.exists(file)) << file;
    for (const auto& file : expected.not_written) EXPECT_FALSE(p.exists(file)) << file;
}

// With --path naming one SQL file, the stage-two scan is skipped and exactly one file is counted,
// so neither stg_orders.yml nor revenue.yml appears.
TEST(GenerateSqlFiles, PathToASqlFileTakesThatFileAlone) {
    GenerateProject p;
    three_models(p, "    model_paths: [models]\n");
    const RunOutcome run = p.run({"--path", "models/core/orders.sql"});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    EXPECT_FALSE(contains(run.out, kStageTwo));
    EXPECT_TRUE(contains(run.out, "✅ 找到 1 个 SQL 模型文件用于潜在的生成/更新。\n"));
    expect_files(p, {{"models/core/orders.yml"}, {"models/staging/stg_orders.yml", "marts/revenue.yml"}});
}

// A folder given as an absolute path takes only the SQL files below it; notes.txt has a catalog
// node yet gets no YAML.
TEST(GenerateSqlFiles, PathToAFolderTakesTheSqlFilesBelowIt) {
    GenerateProject p;
    three_models(p, "    model_paths: [models]\n");
    const RunOutcome run = p.run({"--path", p.shown("models/staging")});  // absolute
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    expect_files(p, {{"models/staging/stg_orders.yml"},
                     {"models/core/orders.yml", "marts/revenue.yml", "models/staging/notes.yml"}});
}

// The upper-case .SQL file and a path that does not exist are rejected alike: a warning, then the
// kiv.yml scan of models, which counts 2 files (stg_orders.sql and orders.sql), so legacy.SQL is
// not taken by the scan either.
TEST(GenerateSqlFiles, AnInvalidPathWarnsAndScansTheConfiguredPaths) {
    GenerateProject p;
    three_models(p, "    model_paths: [models]\n");
    p.write("models/core/legacy.SQL", "select 4");
    for (const std::string path : {"models/core/legacy.SQL", "no/such/place"}) {
        const RunOutcome run = p.run({"--path", path});
        ASSERT_TRUE(succeeded(run)) << run.terminal;
        EXPECT_TRUE(contains(
            run.terminal, "⚠️ 警告: path_arg '" + path + "' 不是有效的 SQL 文件或目录。处理所有配置的模型。\n"))
            << run.terminal;
        EXPECT_TRUE(contains(run.out, kStageTwo + "[\"models\"]\n"));
        EXPECT_TRUE(contains(run.out, "✅ 找到 2 个 SQL 模型文件用于潜在的生成/更新。\n"));
    }
}

// kiv_project is empty here, so once the SQL-less folder gives nothing the run goes straight to
// dbt's model-paths and writes all three models, marts included.
TEST(GenerateSqlFiles, AFolderWithoutSqlFilesFallsThroughToTheNextStage) {
    GenerateProject p;
    three_models(p, "");
    p.write("empty/readme.md", "");
    const RunOutcome run = p.run({"--path", "empty"});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    EXPECT_TRUE(contains(run.out, kStageThree));
    expect_files(p, {{"models/staging/stg_orders.yml", "models/core/orders.yml", "marts/revenue.yml"}, {}});
}

TEST(GenerateSqlFiles, ModelPathsWithWildcardsAndBlankEntries) {
    GenerateProject p;
    three_models(p, "    model_paths: [\"  \", \"models/*/orders.sql\", \"models/staging/*\"]\n");
    const RunOutcome run = p.run({});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    EXPECT_TRUE(contains(run.out, kStageTwo + "[\"  \", \"models/*/orders.sql\", \"models/staging/*\"]\n"));
    EXPECT_FALSE(contains(run.out, kStageThree));
    // notes.txt matches the pattern but is not a SQL file.
    expect_files(p, {{"models/core/orders.yml", "models/staging/stg_orders.yml"},
                     {"marts/revenue.yml", "models/staging/notes.yml"}});
}

// Entries that are empty or only spaces count as no model_paths: stage two is announced, then
// stage three runs and finds all three files.
TEST(GenerateSqlFiles, OnlyBlankModelPathsFallBackToDbtModelPaths) {
    GenerateProject p;
    three_models(p, "    model_paths: [\"\", \" \"]\n");
    const RunOutcome run = p.run({});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    EXPECT_TRUE(contains(run.out, kStageTwo));
    EXPECT_TRUE(contains(run.out, kStageThree));
    expect_files(p, {{"models/staging/stg_orders.yml", "models/core/orders.yml", "marts/revenue.yml"}, {}});
}

// A non-blank path that matches nothing ends the search: no fallback to dbt's paths, and the run
// succeeds with the nothing-found line as its last output.
TEST(GenerateSqlFiles, AModelPathThatFindsNothingEndsTheSearch) {
    GenerateProject p;
    three_models(p, "    model_paths: [nowhere]\n");
    const RunOutcome run = p.run({});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    EXPECT_FALSE(contains(run.out, kStageThree));
    EXPECT_TRUE(run.out.ends_with("ℹ️ 没有找到要处理的 SQL 模型文件。\n")) << run.out;
    EXPECT_FALSE(p.exists("models/core/orders.yml"));
}

// models/[a has an unclosed bracket; the warning shows it as an absolute path, the valid marts
// entry is still scanned, so revenue.yml is written while nothing under models is.
TEST(GenerateSqlFiles, ABadPatternWarnsAndTheRunGoesOn) {
    GenerateProject p;
    three_models(p, "    model_paths: [\"models/[a\", \"marts\"]\n");
    const RunOutcome run = p.run({});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    EXPECT_TRUE(contains(run.terminal, "kiv.yml 路径 '" + p.shown("models/[a") +
                                           "' 的 glob 模式错误: Pattern syntax error near position"))
        << run.terminal;
    expect_files(p, {{"marts/revenue.yml"}, {"models/core/orders.yml"}});
}

// With dbt_project.yml removed and no model_paths in kiv.yml, the fallback uses models, so
// marts/revenue.sql is never found.
TEST(GenerateSqlFiles, WithoutDbtProjectFileTheModelsFolderIsTheDefault) {
    GenerateProject p;
    three_models(p, "");
    std::filesystem::remove(p.path("dbt_project.yml"));
    const RunOutcome run = p.run({});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    expect_files(p, {{"models/staging/stg_orders.yml", "models/core/orders.yml"}, {"marts/revenue.yml"}});
}

}  // namespace

}  // namespace e2e_generate_sql_files_test
