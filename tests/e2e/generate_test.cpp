// `kivi generate` run as a user would, on a pseudo-terminal that answers the
// question about refreshing the catalog: new files, updates, files left
// alone, the catalog stages and the summary.

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "generate_fixture.hpp"
#include "support/command_summaries.hpp"
#include "support/git_check_ignore.hpp"
#include "support/kivi_runner.hpp"
#include "support/temp_dir.hpp"
#include "support/text_match.hpp"
#include "support/unprivileged.hpp"

namespace e2e_generate_test {

namespace {

using generate_test::Column;
using generate_test::GenerateProject;
using generate_test::Node;
using generate_test::RunOutcome;
using generate_test::succeeded;
using kivi_test::contains;
using kivi_test::generate_summary;
namespace stdfs = std::filesystem;

// The schema named here matches the nodes' default schema analytics; compare the jaffle test,
// whose kiv.yml names no schema and whose file carries a schema line.
const std::string kKivYml = "projects:\n  - name: shop\n    schema: analytics\n    model_paths: [models]\n";

// Two models and one seed; only the models have SQL files, so the seed is never matched.
// stg_orders' order_id carries a comment, which becomes its description in the generated file.
std::vector<Node> shop_nodes() {
    return {
        Node{"model.shop.stg_orders",
             "stg_orders",
             {Column{"order_id", "integer", "Order id"}, Column{"status", "character varying(20)"}}},
        Node{"model.shop.orders", "orders", {Column{"amount", "numeric(10,2)"}, Column{"placed_at", "timestamp"}}},
        Node{"seed.shop.raw_payments", "raw_payments", {Column{"id", "integer"}}},
    };
}

// Writes only the project files and SQL; each test supplies its own catalog, or a fake dbt that
// makes one.
void shop_project(const GenerateProject& p) {
    p.write("kiv.yml", kKivYml);
    p.write("dbt_project.yml", "name: shop\nmodel-paths: [models]\n");
    p.write("models/staging/stg_orders.sql", "select 1");
    p.write("models/marts/orders.sql", "select 2");
}

// Stdout is compared whole, so any change to the order of stages, messages or .dbtignore lines
// shows here. The marts model is generated before staging, the integer order_id lands under
// measures, and the varchar status becomes a dimension with a placeholder description.
TEST(GenerateCommand, AnsweringYesRunsDbtAndWritesEachModelBesideItsSqlFile) {
    GenerateProject p;
    shop_project(p);
    // The catalog to copy in sits at target/fresh.json. The fake dbt is called as docs generate
    // --project-dir DIR, so $4 is the project folder: it records its arguments in DIR/dbt_args,
    // copies fresh.json over catalog.json and echoes a word the terminal must not show.
    p.write("target/fresh.json", generate_test::catalog_json(shop_nodes()));
    // dbt refreshes the catalog: the run must read what dbt left.
    p.fake_dbt("echo \"$@\" > \"$4/dbt_args\"\ncp \"$4/target/fresh.json\" \"$4/target/catalog.json\"\necho compiled");

    const RunOutcome run = p.run({}, "y");
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    // The exact arguments dbt received, as the script's echo wrote them with a trailing newline.
    EXPECT_EQ(p.read("dbt_args"), "docs generate --project-dir " + p.dir().string() + "\n");
    // clang-format off
    EXPECT_EQ(run.out,
              "🚀 开始语义模型生成/更新...\n"
              "\n🔍 加载 dbt 目录...\n"
              "Running 'dbt docs generate' for project at: " + p.dir().string() + "\n"
              "✓ 'dbt docs generate' completed successfully.\n"
              "Loading dbt catalog from: " + p.shown("target/catalog.json") + "\n"
              "✅ 成功解析 catalog.json.\n"
              "\n⚙️ 确定要处理的 SQL 文件...\n"
              "ℹ️ 没有从 path_arg 获取 SQL 文件。基于 kiv.yml model_paths 扫描: [\"models\"]\n"
              "✅ 找到 2 个 SQL 模型文件用于潜在的生成/更新。\n"
              "\n⚙️ 确定语义模型输出的基础目录...\n"
              "ℹ️ 语义模型输出设置为与 SQL 文件并行。\n"
              "\n✨ 处理 SQL 文件并生成/更新 YamlModels...\n"
              "   ✨ 生成新的语义模型: " + p.shown("models/marts/orders.yml") + "\n"
              "   ✨ 生成新的语义模型: " + p.shown("models/staging/stg_orders.yml") + "\n"
              "+ Adding pattern to .dbtignore: models/marts/orders.yml\n"
              "+ Adding pattern to .dbtignore: models/staging/stg_orders.yml\n"
              "✅ .dbtignore 已更新 at " + p.shown(".dbtignore") + "\n" +
              generate_summary(2, 2, 0, 0, true));
    // clang-format on
    EXPECT_EQ(p.read("models/staging/stg_orders.yml"),
              "name: stg_orders\n"
              "database: warehouse\n"
              "dimensions:\n"
              "  - name: status\n"
              "    description: \"{DESCRIPTION_NEEDED}.\"\n"
              "    type: character varying(20)\n"
              "measures:\n"
              "  - name: order_id\n"
              "    description: Order id\n"
              "    type: integer\n");
    EXPECT_FALSE(contains(run.terminal, "compiled"));  // dbt's own output stays unseen
}

// The fake dbt leaves a marker file if it runs at all; answering n must leave no dbt_ran.
TEST(GenerateCommand, AnsweringNoUsesTheCatalogOnDiskAndWritesUnderTheBaseFolder) {
    GenerateProject p;
    shop_project(p);
    p.write("kiv.yml", kKivYml + "    semantic_model_paths: [semantic/staging]\n");
    p.catalog(shop_nodes());
    p.fake_dbt("echo must not run > \"$4/dbt_ran\"");

    const RunOutcome run = p.run({});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    EXPECT_FALSE(p.exists("dbt_ran"));
    EXPECT_TRUE(
        contains(run.out, "ℹ️ 跳过 'dbt docs generate'。使用现有目录。\nLoading dbt catalog from: "));
    EXPECT_TRUE(contains(run.out, "➡️ 语义模型输出基础目录: " + p.shown("semantic/staging") + "\n"));
    // models/staging/stg_orders.sql: the repeated "staging" is not doubled.
    EXPECT_TRUE(p.exists("semantic/staging/stg_orders.yml"));
    // marts/orders.sql shares no folder with the base's last segment, so its relative folder marts
    // is kept below semantic/staging.
    EXPECT_TRUE(p.exists("semantic/staging/marts/orders.yml"));
    // With a base folder set, nothing is written beside the SQL files.
    EXPECT_FALSE(p.exists("models/staging/stg_orders.yml"));
    EXPECT_TRUE(contains(run.out, generate_summary(2, 2, 0, 0, true)));
}

// Three runs on one project, each with a different --target-semantic-file; files of earlier runs
// stay on disk, so each check looks only at the path that run should add.
TEST(GenerateCommand, TheTargetOptionOverridesTheProjectFile) {
    GenerateProject p;
    shop_project(p);
    p.write("kiv.yml", kKivYml + "    semantic_model_paths: [semantic]\n");
    p.catalog(shop_nodes());
    // out replaces semantic from kiv.yml: stg_orders goes to out/staging, and no semantic folder
    // is created.
    const RunOutcome out_dir = p.run({"--target-semantic-file", "out"});
    ASSERT_TRUE(succeeded(out_dir)) << out_dir.terminal;
    EXPECT_TRUE(p.exists("out/staging/stg_orders.yml"));
    EXPECT_FALSE(p.exists("semantic"));

    // An empty target writes beside the SQL files.
    const RunOutcome beside = p.run({"--target-semantic-file="});
    ASSERT_TRUE(succeeded(beside)) << beside.terminal;
    EXPECT_TRUE(p.exists("models/staging/stg_orders.yml"));

    // A target that is a file cannot be a folder.
    p.write("taken", "x");
    // taken is a regular file, so creating the output folder there fails and the run exits with
    // code 1, naming the absolute path.
    const RunOutcome taken = p.run({"--target-semantic-file", "taken"});
    ASSERT_TRUE(taken.status);
    EXPECT_EQ(taken.status->code, 1);
    EXPECT_TRUE(contains(taken.terminal, "Failed to create semantic models output dir: " + p.shown("taken")));
}

// dbt's own YAML files are no semantic models: one where a model would go is
// left as it is, and .dbtignore lists only the files the run made.
TEST(GenerateCommand, BesideTheSqlFilesDbtsYamlStaysAndOnlyNewFilesAreHiddenFromDbt) {
    GenerateProject p;
    shop_project(p);
    p.catalog(shop_nodes());
    // schema.yml lies at a path no model maps to; properties sits exactly where stg_orders'
    // semantic model would be written.
    const std::string schema = "version: 2\nmodels:\n  - name: orders\n    columns:\n      - name: amount\n";
    const std::string properties =
        "version: 2\nmodels:\n  - name: stg_orders\n    columns:\n      - name: order_id\n        tests: [unique]\n";
    p.write("models/schema.yml", schema);
    p.write("models/staging/stg_orders.yml", properties);
    // The user's .dbtignore has no trailing newline; the run must append after it without joining
    // or losing either line.
    p.write(".dbtignore", "target/\n# mine");

    const RunOutcome run = p.run({});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    EXPECT_EQ(p.read("models/schema.yml"), schema);
    EXPECT_EQ(p.read("models/staging/stg_orders.yml"), properties);
    std::set<std::string> staging;
    // Lists the staging folder so that any temporary or backup file the run left would show up as
    // an extra name.
    for (const auto& entry : stdfs::directory_iterator(p.path("models/staging"))) {
        staging.insert(entry.path().filename());
    }
    EXPECT_EQ(staging, (std::set<std::string>{"stg_orders.sql", "stg_orders.yml"}));
    // Told as dbt's file holding the model's place, not as a model that failed to parse.
    EXPECT_TRUE(contains(run.terminal, "ℹ️ 保留已存在的文件 '" + p.shown("models/staging/stg_orders.yml") +
                                           "': dbt 属性文件占据了模型 'stg_orders' 的位置, 未生成语义模型. 在 kiv.yml "
                                           "中设置单独的语义模型目录 (semantic_model_paths) 可为它提供位置.\n"))
        << run.terminal;
    EXPECT_FALSE(contains(run.terminal, "无法解析")) << run.terminal;
    EXPECT_TRUE(contains(run.out, "   ✨ 生成新的语义模型: " + p.shown("models/marts/orders.yml") +
                                      "\n"
                                      "+ Adding pattern to .dbtignore: models/marts/orders.yml\n"
                                      "✅ .dbtignore 已更新 at " +
                                      p.shown(".dbtignore") + "\n" + generate_summary(2, 1, 0, 0, true)))
        << run.out;
    // Only the new orders.yml was added, after a newline the run supplied; the user's two lines
    // come first unchanged.
    EXPECT_EQ(p.read(".dbtignore"), "target/\n# mine\nmodels/marts/orders.yml\n");
    // Of the three paths, the rules in .dbtignore hide only orders.yml, so the user's schema.yml
    // and property file stay visible to dbt.
    EXPECT_EQ(kivi_test::ignored_by_rules(p.read(".dbtignore"), {"models/schema.yml", "models/staging/stg_orders.yml",
                                                                 "models/marts/orders.yml"}),
              std::set<std::string>{"models/marts/orders.yml"});

    // A second run makes nothing new and leaves .dbtignore alone.
    const RunOutcome again = p.run({});
    ASSERT_TRUE(succeeded(again)) << again.terminal;
    // No .dbtignore message on stdout: with the line already present, nothing is added or
    // reported.
    EXPECT_FALSE(contains(again.out, ".dbtignore")) << again.out;
    EXPECT_EQ(p.read(".dbtignore"), "target/\n# mine\nmodels/marts/orders.yml\n");
    EXPECT_EQ(p.read("models/staging/stg_orders.yml"), properties);
}

// Only orders is in the catalog, and --path models/marts keeps stg_orders out of the run.
// legacy_flag and old_total have no catalog column and are dropped; new_col is not added. The
// rewrite loses the leading comment, moves owner_team after measures, expands options into a block
// list, and keeps metrics, entities and every other key and value.
TEST(GenerateCommand, AnUpdateRemovesGoneColumnsAndKeepsEverythingElse) {
    GenerateProject p;
    shop_project(p);
    p.catalog({Node{"model.shop.orders",
                    "orders",
                    {Column{"status", "varchar"}, Column{"amount", "numeric"}, Column{"new_col", "text"}}}});
    p.write("models/marts/orders.yml",
            "# hand-written\n"
            "name: ORDERS_CUSTOM\n"
            "description: Hand-written\n"
            "owner_team: finance\n"
            "dimensions:\n"
            "  - name: status\n"
            "    description: Order state\n"
            "    type: varchar\n"
            "    searchable: true\n"
            "    options: [placed, shipped]\n"
            "    hidden: false\n"
            "  - name: legacy_flag\n"
            "    type: boolean\n"
            "measures:\n"
            "  - name: amount\n"
            "    description: Total\n"
            "    agg: sum\n"
            "  - name: old_total\n"
            "metrics:\n"
            "  - name: revenue\n"
            "    expr: sum(amount)\n"
            "entities:\n"
            "  - name: customer\n"
            "    source_col: customer_id\n"
            "    ref_col: id\n");
    const RunOutcome run = p.run({"--path", "models/marts"});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    // Each removal is announced before the update line, dimensions before measures.
    EXPECT_TRUE(contains(run.out,
                         "\n✨ 处理 SQL 文件并生成/更新 YamlModels...\n"
                         "    - Removing dimension 'legacy_flag' (not in catalog)\n"
                         "    - Removing measure 'old_total' (not in catalog)\n"
                         "   🔄 Updated existing semantic model: " +
                             p.shown("models/marts/orders.yml") +
                             "\n"
                             "+ Adding pattern to .dbtignore: models/marts/orders.yml\n"
                             "✅ .dbtignore 已更新 at " +
                             p.shown(".dbtignore") + "\n" + generate_summary(1, 0, 1, 2, true)))
        << run.out;
    EXPECT_EQ(p.read("models/marts/orders.yml"),
              "name: ORDERS_CUSTOM\n"
              "description: Hand-written\n"
              "dimensions:\n"
              "  - name: status\n"
              "    description: Order state\n"
              "    type: varchar\n"
              "    searchable: true\n"
              "    options:\n"
              "      - placed\n"
              "      - shipped\n"
              "    hidden: false\n"
              "measures:\n"
              "  - name: amount\n"
              "    description: Total\n"
              "    agg: sum\n"
              "owner_team: finance\n"
              "metrics:\n"
              "  - name: revenue\n"
              "    expr: sum(amount)\n"
              "entities:\n"
              "  - name: customer\n"
              "    source_col: customer_id\n"
              "    ref_col: id\n");
}

// The file is flow style with comments and odd spacing; it names only amount, no column is gone,
// so nothing is removed and the bytes stay, although placed_at is missing from it.
TEST(GenerateCommand, AFileWithNothingToRemoveStaysByteForByte) {
    GenerateProject p;
    shop_project(p);
    p.catalog(shop_nodes());
    const std::string text = "# mine\nname:   orders   # keep\nmeasures: [{name: amount}]\nmetrics: []\n";
    p.write("models/marts/orders.yml", text);
    const RunOutcome run = p.run({"--path", "models/marts/orders.sql"});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    EXPECT_EQ(p.read("models/marts/orders.yml"), text);
    EXPECT_FALSE(contains(run.out, "Updated existing"));
    EXPECT_TRUE(contains(run.out, "✅ 找到 1 个 SQL 模型文件用于潜在的生成/更新。"));
    EXPECT_TRUE(contains(run.out, generate_summary(1, 0, 0, 0, true)));
}

// A second run finds the files as the first wrote them and leaves them; once
// the catalog loses a column, the file no longer matches and is trimmed.
TEST(GenerateCommand, ARunAfterARunKeepsItsFilesUntilTheCatalogChanges) {
    // The first run generates both files; the second finds them matching the catalog and reports
    // no update.
    GenerateProject p;
    shop_project(p);
    p.catalog(shop_nodes());
    ASSERT_TRUE(succeeded(p.run({})));
    const std::string generated = p.read("models/marts/orders.yml");
    const RunOutcome again = p.run({});
    ASSERT_TRUE(succeeded(again)) << again.terminal;
    EXPECT_EQ(p.read("models/marts/orders.yml"), generated);
    EXPECT_FALSE(contains(again.out, "Updated existing"));
    EXPECT_TRUE(contains(again.out, generate_summary(2, 0, 0, 0, true))) << again.out;

    // The new catalog drops stg_orders' status and the seed; orders keeps both columns, so its
    // file stays equal to the first run's output while stg_orders.yml loses its status dimension.
    p.catalog(
        {Node{"model.shop.stg_orders", "stg_orders", {Column{"order_id", "integer", "Order id"}}},
         Node{"model.shop.orders", "orders", {Column{"amount", "numeric(10,2)"}, Column{"placed_at", "timestamp"}}}});
    const RunOutcome trimmed = p.run({});
    ASSERT_TRUE(succeeded(trimmed)) << trimmed.terminal;
    EXPECT_EQ(p.read("models/marts/orders.yml"), generated);
    EXPECT_TRUE(contains(trimmed.out,
                         "    - Removing dimension 'status' (not in catalog)\n"
                         "   🔄 Updated existing semantic model: " +
                             p.shown("models/staging/stg_orders.yml") + "\n"))
        << trimmed.out;
    EXPECT_TRUE(contains(trimmed.out, generate_summary(2, 0, 1, 1, true))) << trimmed.out;
}

// Trimming compares a file's names with the catalog's keys: where a column
// is keyed otherwise than it is named, even a file as generated is trimmed.
TEST(GenerateCommand, AColumnKeyedOtherwiseThanNamedIsTrimmedFromAFileAsGenerated) {
    // The catalog keys the amount column as AMOUNT while its name stays amount. The first run
    // writes the measure by name as amount; the second compares that with the key AMOUNT, finds no
    // match and removes it.
    GenerateProject p;
    shop_project(p);
    std::string catalog = generate_test::catalog_json(shop_nodes());
    const std::string key = R"("amount": {"type")";
    // Without a match find returns npos and replace would throw; asserting first turns that into a
    // plain test failure.
    ASSERT_NE(catalog.find(key), std::string::npos);
    catalog.replace(catalog.find(key), key.size(), R"("AMOUNT": {"type")");
    p.write("target/catalog.json", catalog);
    ASSERT_TRUE(succeeded(p.run({"--path", "models/marts/orders.sql"})));
    const RunOutcome again = p.run({"--path", "models/marts/orders.sql"});
    ASSERT_TRUE(succeeded(again)) << again.terminal;
    EXPECT_TRUE(contains(again.out,
                         "    - Removing measure 'amount' (not in catalog)\n"
                         "   🔄 Updated existing semantic model: " +
                             p.shown("models/marts/orders.yml") + "\n"))
        << again.out;
    EXPECT_TRUE(contains(again.out, generate_summary(1, 0, 1, 1, true))) << again.out;
}

// Three kinds of unreadable file, each left unchanged with a warning: a YAML list where a mapping
// is expected, bytes that are not UTF-8, and a mapping without name. None is counted as new.
TEST(GenerateCommand, AnExistingFileItCannotReadIsLeftUntouched) {
    GenerateProject p;
    shop_project(p);
    p.catalog(shop_nodes());
    const std::string list = "- not a model\n";
    const std::string unnamed = "description: no name here\n";
    // A lone 0xFF byte is never valid UTF-8, so reading fails before any YAML parsing.
    const std::string not_text = "name: \xff\n";
    p.write("models/marts/orders.yml", list);
    p.write("models/staging/stg_orders.yml", not_text);
    const RunOutcome run = p.run({});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    EXPECT_EQ(p.read("models/marts/orders.yml"), list);
    EXPECT_EQ(p.read("models/staging/stg_orders.yml"), not_text);
    EXPECT_TRUE(contains(run.terminal, "⚠️ 警告: 无法解析现有的语义模型文件 '" +
                                           p.shown("models/marts/orders.yml") +
                                           "': invalid type: sequence, expected struct YamlModel at line 1 column "
                                           "1。文件保持不变，跳过。"))
        << run.terminal;
    EXPECT_TRUE(contains(run.terminal, "⚠️ 警告: 无法读取现有的语义模型文件 '" +
                                           p.shown("models/staging/stg_orders.yml") +
                                           "': stream did not contain valid UTF-8。文件保持不变，跳过。"))
        << run.terminal;
    EXPECT_FALSE(contains(run.out, "生成新的语义模型"));
    EXPECT_TRUE(contains(run.out, generate_summary(2, 0, 0, 0, true)));

    p.write("models/marts/orders.yml", unnamed);
    // --path models/marts limits this run to orders.yml.
    const RunOutcome again = p.run({"--path", "models/marts"});
    ASSERT_TRUE(succeeded(again));
    EXPECT_EQ(p.read("models/marts/orders.yml"), unnamed);
    EXPECT_TRUE(contains(again.terminal, "missing field `name` at line 1 column 1。文件保持不变，跳过。"));
}

// A model file its owner made read-only is not replaced behind that
// protection: the write fails naming the file, which stays as it was.
TEST(GenerateCommand, AReadOnlyModelFileIsLeftAsItWasAndTheWriteFails) {
    GenerateProject p;
    shop_project(p);
    p.catalog(shop_nodes());
    // The temporary folders become reachable for the user run_unprivileged switches to, who must
    // create the file and run kivi there.
    p.open_to_all_users();
    // Written by the user who runs kivi, so that only the file's own mode protects it.
    const std::string text = "name: orders\ndimensions:\n  - name: amount\n  - name: gone\n";
    const stdfs::path file = p.path("models/marts/orders.yml");
    // run_unprivileged runs the lambda as another user and gives back its string, or nothing when
    // privileges cannot be dropped; the string packs status, stdout and terminal, split by ---.
    const auto seen = test_support::run_unprivileged([&] {
        std::ofstream(file) << text;
        ::chmod(file.c_str(), 0444);
        const RunOutcome run = p.run({"--path", "models/marts/orders.sql"});
        // -1 stands for a run with no exit code, so a hang or a signal cannot pass as status 1.
        return "status " + std::to_string(run.status && run.status->exited ? run.status->code : -1) + "\n" + run.out +
               "---\n" + run.terminal;
    });
    if (!seen) GTEST_SKIP() << "cannot drop privileges";
    EXPECT_TRUE(seen->starts_with("status 1\n")) << *seen;
    // The run stops at the file, after its removal was announced and before any summary.
    EXPECT_TRUE(contains(*seen, "    - Removing dimension 'gone' (not in catalog)\n---\n")) << *seen;
    EXPECT_TRUE(seen->ends_with("\n无法写入 YAML 文件 '" + p.shown("models/marts/orders.yml") +
                                "': Permission denied (os error 13)\n"))
        << *seen;
    EXPECT_EQ(p.read("models/marts/orders.yml"), text);
    // Content and mode are both unchanged, so the file was neither replaced nor had its mode
    // reset.
    EXPECT_EQ(stdfs::status(file).permissions(), stdfs::perms(0444));
    std::set<std::string> left;
    // No temporary file next to orders.yml survives the failed write.
    for (const auto& entry : stdfs::directory_iterator(file.parent_path())) left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"orders.sql", "orders.yml"}));
}

// stg_orders has a node without metadata, so it is skipped with a missing-metadata warning; orders
// exists only under a seed id, so the lookup finds no entry and prints the components it tried,
// marts and orders. Both are skipped and no file is written.
TEST(GenerateCommand, SkipsFilesWithoutACatalogEntryOrMetadata) {
    GenerateProject p;
    shop_project(p);
    p.catalog(
        {Node{"model.shop.stg_orders", std::nullopt}, Node{"seed.shop.orders", "ORDERS", {Column{"id", "integer"}}}});
    const RunOutcome run = p.run({});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    EXPECT_TRUE(contains(run.terminal, "⚠️ 警告: 目录中缺少 'stg_orders' (文件: " +
                                           p.shown("models/staging/stg_orders.sql") + ") 的元数据。跳过。"))
        << run.terminal;
    EXPECT_TRUE(contains(run.terminal, "ℹ️ 信息: SQL 模型文件 '" + p.shown("models/marts/orders.sql") +
                                           "' 找到，但目录中没有对应的条目。跳过。\n尝试查找的组件: [\"marts\", "
                                           "\"orders\"]"))
        << run.terminal;
    EXPECT_TRUE(contains(run.out, generate_summary(0, 0, 0, 0, false)));
    EXPECT_FALSE(p.exists("models/staging/stg_orders.yml"));
}

// What the terminal showed after the refresh question was answered: the
// run's standard error from there on. Empty when the question is missing.
std::string after_the_answer(const RunOutcome& run, std::string_view answer) {
    // The prompt echoes as "? ", the question, a space and the shown answer; rfind takes the last
    // such line, so earlier copies of the prompt are passed over.
    const std::string answered = "? " + std::string(generate_test::kRefreshQuestion) + " " + std::string(answer) + "\n";
    const size_t at = run.terminal.rfind(answered);
    return at == std::string::npos ? "" : run.terminal.substr(at + answered.size());
}

// One way the catalog can be unusable, with the stdout expected after the skip line and the whole
// stderr expected after the answer.
struct NoCatalogCase {
    const char* name;
    std::optional<std::string> catalog;  // none: no file; "/": a folder
    std::string out_end;                 // after the skipped refresh; {C}: the catalog's path
    std::string err;                     // {C}: the catalog's path
};

// Lets gtest print a case by its name instead of raw bytes when a parameterized test fails.
void PrintTo(const NoCatalogCase& c, std::ostream* os) { *os << c.name; }

class GenerateWithoutACatalog : public testing::TestWithParam<NoCatalogCase> {};

// Nothing can be generated: the red line says why, once, and the command fails.
TEST_P(GenerateWithoutACatalog, FailsAfterTheRedLineAndWritesNothing) {
    const NoCatalogCase& c = GetParam();
    GenerateProject p;
    shop_project(p);
    // "/" is a marker: a folder named catalog.json is created instead of a file, so the path
    // exists but cannot be read.
    if (c.catalog == "/") {
        stdfs::create_directories(p.path("target/catalog.json"));
    } else if (c.catalog) {
        p.write("target/catalog.json", *c.catalog);
    }
    // Taken after setup, so equality afterwards shows the failed run created, wrote or replaced
    // nothing in the project.
    const auto before = generate_test::tree_snapshot(p.dir());
    const RunOutcome run = p.run({});
    ASSERT_TRUE(run.status);
    EXPECT_EQ(run.status->code, 1) << run.terminal;
    // Replaces every {C}, not just the first, since the parse error names the catalog path twice.
    const auto with_path = [&](std::string text) {
        for (size_t at; (at = text.find("{C}")) != std::string::npos;) {
            text.replace(at, 3, p.shown("target/catalog.json"));
        }
        return text;
    };
    EXPECT_EQ(run.out,
              "🚀 开始语义模型生成/更新...\n\n🔍 加载 dbt 目录...\n"
              "ℹ️ 跳过 'dbt docs generate'。使用现有目录。\n" +
                  with_path(c.out_end));
    EXPECT_TRUE(run.terminal.starts_with("? " + std::string(generate_test::kRefreshQuestion))) << run.terminal;
    // The prompt shows No although n was typed; stderr after it must be exactly the expected
    // lines, each once.
    EXPECT_EQ(after_the_answer(run, "No"), with_path(c.err));
    EXPECT_EQ(generate_test::tree_snapshot(p.dir()), before);
}

// In NotACatalog, nodes is an array: in {"nodes": [ the bracket is at column 11, which both error
// lines report.
INSTANTIATE_TEST_SUITE_P(
    Cases, GenerateWithoutACatalog,
    testing::Values(NoCatalogCase{"Missing", std::nullopt, "", "❌ catalog.json 未在 {C} 中找到。无法生成/更新模型。\n"},
                    NoCatalogCase{
                        "NotACatalog", "{\"nodes\": []}", "Loading dbt catalog from: {C}\n",
                        "Detailed parsing error for {C}: Error(\"invalid type: sequence, expected a map\", line: 1, "
                        "column: 11)\n"
                        "❌ 加载/解析 catalog.json 错误: Failed to parse catalog.json from {C}. Error: invalid type: "
                        "sequence, expected a map at line 1 column 11. Ensure it matches expected dbt catalog "
                        "structure (v1 tested).. 无法生成/更新。\n"},
                    NoCatalogCase{"AFolder", "/", "Loading dbt catalog from: {C}\n",
                                  "❌ 加载/解析 catalog.json 错误: Failed to read catalog.json from {C}. "
                                  "无法生成/更新。\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A catalog without models is no failure: there is nothing to generate.
TEST(GenerateCommand, ACatalogWithoutModelsEndsInSuccess) {
    GenerateProject p;
    shop_project(p);
    // nodes is an empty map while sources has an entry: sources alone give nothing to generate,
    // and the run ends with success after the no-models line.
    p.write("target/catalog.json", "{\"nodes\": {}, \"sources\": {\"source.shop.raw.x\": {}}}");
    const RunOutcome empty = p.run({});
    ASSERT_TRUE(succeeded(empty)) << empty.terminal;
    EXPECT_TRUE(
        empty.out.ends_with("✅ 成功解析 catalog.json.\nℹ️ 目录中没有模型。无需生成/更新。\n"))
        << empty.out;
    EXPECT_FALSE(p.exists("models/staging/stg_orders.yml"));
}

// dbt exits 1 after writing to both streams; the run reports the status, project path and each
// stream, warns, then goes on with the catalog already on disk and generates both models.
TEST(GenerateCommand, AFailedDbtRunIsAWarningAndTheCatalogOnDiskIsUsed) {
    GenerateProject p;
    shop_project(p);
    p.catalog(shop_nodes());
    p.fake_dbt("echo 'Runtime Error'; echo 'profile missing' >&2; exit 1");
    const RunOutcome failed = p.run({}, "y");
    ASSERT_TRUE(succeeded(failed)) << failed.terminal;
    EXPECT_TRUE(contains(failed.terminal,
                         "✗ 'dbt docs generate' failed. Status: exit status: 1.\nProject Path: " + p.dir().string() +
                             "\nStdout: Runtime Error\n\nStderr: profile missing\n"))
        << failed.terminal;
    EXPECT_TRUE(contains(failed.terminal,
                         "⚠️ 'dbt docs generate' 错误。继续使用现有目录。错误: 'dbt docs generate' "
                         "command failed with status: exit status: 1"));
    EXPECT_TRUE(contains(failed.out, generate_summary(2, 2, 0, 0, true)));
}

// No fake dbt is written to the bin folder first on PATH; the spawn error is shown after the
// spinner's text, which remains, and the disk catalog is used.
TEST(GenerateCommand, WithoutDbtTheSpinnerLineStaysAndTheRunGoesOn) {
    GenerateProject p;
    shop_project(p);
    p.catalog(shop_nodes());
    const RunOutcome run = p.run({}, "y");
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    EXPECT_TRUE(
        contains(run.terminal,
                 "Executing dbt docs generate...\n⚠️ 'dbt docs generate' 错误。继续使用现有目录。"
                 "错误: Failed to execute 'dbt docs generate' command for project: " +
                     p.dir().string() + "\n"))
        << run.terminal;
    EXPECT_TRUE(contains(run.out, generate_summary(2, 2, 0, 0, true)));
}

TEST(GenerateCommand, WithoutAProjectFileItFails) {
    // An empty project without kiv.yml. No answer is passed since the run stops before asking, and
    // the question must never appear.
    GenerateProject p;
    const RunOutcome run = p.run({}, std::nullopt);
    ASSERT_TRUE(run.status);
    EXPECT_EQ(run.status->code, 1);
    EXPECT_TRUE(contains(run.terminal, "❌ kiv.yml 未在 " + p.dir().string() + " 中找到。请先运行 'kiv init'。\n"));
    EXPECT_FALSE(contains(run.terminal, std::string(generate_test::kRefreshQuestion)));
}

// A link out of the project and what it points to; end picks what is created outside before the
// link is made.
struct LinkOutCase {
    const char* name;
    const char* link;  // in the project, pointing into a folder outside it
    const char* points_to;
    enum { dangling, model, property_file, folder } end;
    std::vector<std::string> args;
    std::string error;  // {P}: the project directory
};

// A semantic-model file, its folder or the output folder as a link out of
// the project: the run stops at it as at a file it cannot write, before
// anything is read or written there.
TEST(GenerateCommand, StopsWhereALinkWouldCarryAWriteOutOfTheProject) {
    // Shared by the three cases that link orders.yml itself; {P} is replaced by the project folder
    // below.
    const std::string orders_error =
        "无法写入 YAML 文件 '{P}/models/marts/orders.yml': symbolic link '{P}/models/marts/orders.yml' leads out of "
        "the project directory";
    // clang-format off
    for (const LinkOutCase& c : {
             LinkOutCase{"dangling model file", "models/marts/orders.yml", "orders.yml", LinkOutCase::dangling, {},
                         orders_error},
             LinkOutCase{"model file of someone else's", "models/marts/orders.yml", "orders.yml",
                         LinkOutCase::model, {}, orders_error},
             // Read, it would be told apart as dbt's and passed over with the run's success.
             LinkOutCase{"dbt file of someone else's", "models/marts/orders.yml", "orders.yml",
                         LinkOutCase::property_file, {}, orders_error},
             LinkOutCase{"folder below the output folder", "semantic/marts", "marts", LinkOutCase::folder,
                         {"--target-semantic-file", "semantic"},
                         "无法写入 YAML 文件 '{P}/semantic/marts/orders.yml': symbolic link '{P}/semantic/marts' "
                         "leads out of the project directory"},
             LinkOutCase{"output folder", "semantic", "semantic", LinkOutCase::folder,
                         {"--target-semantic-file", "semantic"},
                         "Failed to create semantic models output dir: {P}/semantic: symbolic link '{P}/semantic' "
                         "leads out of the project directory"},
         }) {
        // clang-format on
        SCOPED_TRACE(c.name);
        GenerateProject p;
        // A separate temporary folder the links point into; its snapshot shows whether anything
        // there was touched.
        const kivi_test::TempDir outside("kivi-outside");
        if (c.end == LinkOutCase::folder) stdfs::create_directories(outside.path() / c.points_to);
        // A model the catalog has lost a column of: it would be rewritten.
        if (c.end == LinkOutCase::model) {
            std::ofstream(outside.path() / c.points_to)
                << "name: orders\nmeasures:\n  - name: amount\n  - name: gone\n";
        }
        if (c.end == LinkOutCase::property_file) {
            std::ofstream(outside.path() / c.points_to) << "version: 2\nmodels:\n  - name: orders\n";
        }
        stdfs::create_directories(p.path(c.link).parent_path());
        // The link is created before shop_project, so the project's writes go through it wherever
        // they touch the linked path.
        stdfs::create_symlink(outside.path() / c.points_to, p.path(c.link));
        shop_project(p);  // a linked model folder gets its SQL file through the link
        p.catalog(shop_nodes());
        // Taken after setup so only the run's own changes could differ.
        const auto before = generate_test::tree_snapshot(outside.path());

        const RunOutcome run = p.run(c.args);
        ASSERT_TRUE(run.status);
        EXPECT_EQ(run.status->code, 1);
        std::string error = c.error;
        for (std::size_t at; (at = error.find("{P}")) != std::string::npos;) error.replace(at, 3, p.dir().string());
        // The error must be the last terminal line; anything printed after the stop breaks
        // ends_with.
        EXPECT_TRUE(run.terminal.ends_with("\n" + error + "\n")) << run.terminal;
        EXPECT_EQ(generate_test::tree_snapshot(outside.path()), before);
        // The marts come first and stop the run.
        EXPECT_FALSE(p.exists("models/staging/stg_orders.yml"));
        // No summary reaches stdout, so the run ended at the link.
        EXPECT_FALSE(contains(run.out, "📊"));
    }
}

// A model folder behind a link out of the project is not searched at all:
// nothing there is read or written, and the run says so.
TEST(GenerateCommand, DoesNotSearchAModelFolderLinkedOutOfTheProject) {
    // models/marts links to an empty folder outside; shop_project's orders.sql lands there through
    // it, so that folder holds a SQL file the run must not search.
    GenerateProject p;
    const kivi_test::TempDir outside("kivi-outside");
    stdfs::create_directories(outside.path() / "marts");
    stdfs::create_directories(p.path("models"));
    stdfs::create_symlink(outside.path() / "marts", p.path("models/marts"));
    shop_project(p);  // the marts' SQL files land outside, through the link
    p.catalog(shop_nodes());
    const auto before = generate_test::tree_snapshot(outside.path());

    const RunOutcome run = p.run({});
    ASSERT_TRUE(run.status);
    // Exit code 0: the skipped folder is only a warning, and the staging model is still written.
    EXPECT_EQ(run.status->code, 0) << run.terminal;
    const std::string link = p.path("models/marts").string();
    EXPECT_TRUE(contains(run.terminal, "⚠️ 警告: 不搜索 " + link + ": symbolic link '" + link +
                                           "' leads out of the project directory\n"))
        << run.terminal;
    EXPECT_EQ(generate_test::tree_snapshot(outside.path()), before);
    EXPECT_TRUE(p.exists("models/staging/stg_orders.yml"));
}

// Links that stay inside the project are followed, and an output folder
// outside the project that the user names is written as before.
TEST(GenerateCommand, WritesThroughLinksInsideAndIntoAFolderTheUserNamesOutside) {
    GenerateProject p;
    const kivi_test::TempDir outside("kivi-outside");
    stdfs::create_directories(p.path("lib/marts"));
    stdfs::create_directories(p.path("models"));
    // The relative target resolves from models/ to lib/marts, inside the project, so the write is
    // allowed and lands in lib/marts/orders.yml.
    stdfs::create_symlink("../lib/marts", p.path("models/marts"));
    shop_project(p);
    p.catalog(shop_nodes());
    const RunOutcome beside = p.run({});
    ASSERT_TRUE(succeeded(beside)) << beside.terminal;
    EXPECT_TRUE(contains(p.read("lib/marts/orders.yml"), "name: orders\n"));
    EXPECT_TRUE(p.exists("models/staging/stg_orders.yml"));

    // A relative path one level up from the project folder into the outside folder by its name; it
    // reaches outside only when both temporary folders share a parent. Unlike a link, an outside
    // folder the user names is written.
    const std::string shared = "../" + outside.path().filename().string() + "/shared";
    const RunOutcome named = p.run({"--target-semantic-file", shared});
    ASSERT_TRUE(succeeded(named)) << named.terminal;
    // Both models count as new again, since the earlier files sit beside the SQL and not under
    // shared.
    EXPECT_TRUE(contains(named.out, generate_summary(2, 2, 0, 0, true))) << named.out;
    EXPECT_TRUE(stdfs::exists(outside.path() / "shared/staging/stg_orders.yml"));
    EXPECT_TRUE(stdfs::exists(outside.path() / "shared/marts/orders.yml"));
}

// Warehouses that report names in upper case, with dbt's three-segment ids:
// files are matched by dbt's own model name.
TEST(GenerateCommand, MatchesSnowflakeStyleCatalogsByDbtModelName) {
    // kiv.yml has no model_paths and dbt_project.yml no model-paths, so models is scanned,
    // including models/orders.sql at its root.
    GenerateProject p;
    p.write("kiv.yml", "projects:\n  - name: jaffle\n");
    p.write("dbt_project.yml", "name: jaffle\n");
    p.write("models/staging/stg_orders.sql", "select 1");
    p.write("models/orders.sql", "select 2");
    // Table and column names are upper case, with schema ANALYTICS and database JAFFLE, while the
    // ids stay lower case like the SQL file names.
    p.catalog({Node{"model.jaffle.stg_orders",
                    "STG_ORDERS",
                    {Column{"ORDER_ID", "NUMBER(38,0)"}, Column{"STATUS", "VARCHAR(16777216)"}},
                    "ANALYTICS",
                    "JAFFLE"},
               Node{"model.jaffle.orders", "ORDERS", {Column{"AMOUNT", "NUMBER(38,2)"}}, "ANALYTICS", "JAFFLE"},
               Node{"seed.jaffle.raw_orders", "RAW_ORDERS", {}, "ANALYTICS", "JAFFLE"}});
    const RunOutcome run = p.run({});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    EXPECT_TRUE(contains(run.out, generate_summary(2, 2, 0, 0, true))) << run.out;
    // The file takes the catalog's upper-case names as they are; the NUMBER column becomes a
    // measure, the VARCHAR one a dimension, and the file carries schema: ANALYTICS.
    EXPECT_EQ(p.read("models/staging/stg_orders.yml"),
              "name: STG_ORDERS\n"
              "database: JAFFLE\n"
              "schema: ANALYTICS\n"
              "dimensions:\n"
              "  - name: STATUS\n"
              "    description: \"{DESCRIPTION_NEEDED}.\"\n"
              "    type: VARCHAR(16777216)\n"
              "measures:\n"
              "  - name: ORDER_ID\n"
              "    description: \"{DESCRIPTION_NEEDED}.\"\n"
              "    type: NUMBER(38,0)\n");
    EXPECT_TRUE(p.exists("models/orders.yml"));
}

}  // namespace

namespace {

// Without a terminal the refresh question cannot be asked: the command ends
// with the prompt's error before touching the catalog.
TEST(GenerateCommand, WithoutATerminalTheQuestionFails) {
    // KiviRunner runs kivi without a pseudo-terminal, so the refresh prompt has no input to read.
    kivi_test::KiviRunner runner;
    runner.write_file("kiv.yml", "projects:\n  - name: shop\n");
    runner.write_file("target/catalog.json", generate_test::catalog_json(shop_nodes()));
    runner.write_file("models/orders.sql", "select 1");
    const kivi_test::RunResult result = runner.run({"generate"});
    // Stdout stops after the catalog heading and no file is written: the prompt's error ends the
    // run before the catalog is read.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "The input device is not a TTY\n");
    EXPECT_EQ(result.out, "🚀 开始语义模型生成/更新...\n\n🔍 加载 dbt 目录...\n");
    EXPECT_FALSE(runner.exists("models/orders.yml"));
}

}  // namespace

}  // namespace e2e_generate_test
