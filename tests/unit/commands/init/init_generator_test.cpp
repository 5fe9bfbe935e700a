// The init generator run against a small project folder: a catalog on disk,
// SQL files, dbt missing from PATH or a stand-in for it.

#include "commands/init/init_generator.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/captured_output.hpp"
#include "support/fake_program.hpp"
#include "support/file_facts.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace unit_commands_init_init_generator_test {

namespace {

namespace stdfs = std::filesystem;
using kivi_cli::commands::init::generate_semantic_models_from_dbt_catalog;
using kivi_cli::utils::config::KiviConfig;

// One catalog node: its unique id, the relation name written into its metadata, and its columns in
// order.
struct Node {
    std::string unique_id;
    std::optional<std::string> table;                               // the relation's name; no metadata when absent
    std::vector<std::pair<std::string, std::string>> columns = {};  // name, type
};

// Builds catalog.json text by hand. Every node's metadata uses a fixed type, the schema ANALYTICS
// and the database WH, and each column gets an index counted from 1 in list order. A node without
// a table gets no metadata key, which the generator reports as missing metadata.
std::string catalog_json(const std::vector<Node>& nodes) {
    std::string out = R"({"metadata": {"dbt_schema_version": "v1"}, "nodes": {)";
    for (size_t n = 0; n < nodes.size(); ++n) {
        const Node& node = nodes[n];
        // The comma is written before every entry but the first, so the JSON objects carry no
        // trailing comma.
        out += (n ? ", \"" : "\"") + node.unique_id + "\": {";
        if (node.table) {
            out += R"("metadata": {"type": "BASE TABLE", "schema": "ANALYTICS", "name": ")" + *node.table +
                   R"(", "database": "WH"}, )";
        }
        out += R"("columns": {)";
        for (size_t c = 0; c < node.columns.size(); ++c) {
            const auto& [name, type] = node.columns[c];
            out += (c ? ", \"" : "\"") + name + R"(": {"type": ")" + type + R"(", "index": )" + std::to_string(c + 1) +
                   R"(, "name": ")" + name + R"("})";
        }
        out += R"(}, "unique_id": ")" + node.unique_id + "\"}";
    }
    return out + R"(}, "sources": {}})";
}

class InitGenerator : public testing::Test {
protected:
    // PATH starts with bin_, where a test may place a dbt script, followed only by system folders.
    // Unless a test adds such a script, running dbt fails and the generator goes on with the
    // catalog on disk.
    void SetUp() override {
        // The stand-in's folder and the basic tools: no real dbt can be found.
        env_.set("PATH", bin_.root().string() + ":/usr/bin:/bin");
    }

    struct Outcome {
        bool ok = false;
        std::string error;
        std::string out;
        std::string err;
    };

    // Parses kiv_yml into a KiviConfig, flags the test if it does not parse, then runs the
    // generator on project_ with both streams captured.
    Outcome run(const std::string& kiv_yml) {
        auto config = KiviConfig::from_yaml(kiv_yml);
        EXPECT_TRUE(config) << config.error().outermost();
        Outcome outcome;
        const auto streams = test_support::captured_streams([&] {
            auto status = generate_semantic_models_from_dbt_catalog(project_.root(), *config);
            outcome.ok = status.has_value();
            if (!status) outcome.error = status.error().outermost();
        });
        outcome.out = streams.out;
        outcome.err = streams.err;
        return outcome;
    }

    void catalog(const std::vector<Node>& nodes) { project_.file("target/catalog.json", catalog_json(nodes)); }
    std::string path(std::string_view relative) const { return project_.path(relative).string(); }
    std::optional<std::string> read(std::string_view relative) const {
        return test_support::read_whole_file(project_.path(relative));
    }
    // The lines the run prints before it looks at the SQL files, dbt being absent.
    std::string opening() const {
        // clang-format off
        return "\n⚙️ 从 dbt 目录生成语义模型...\n"
               "ℹ️ 尝试刷新 dbt 目录 (catalog.json) 通过运行 'dbt docs generate'...\n"
               "Running 'dbt docs generate' for project at: " + project_.root().string() + "\n"
               "Loading dbt catalog from: " + path("target/catalog.json") + "\n"
               "✅ 成功解析 catalog.json.\n";
        // clang-format on
    }
    // The stderr line printed when dbt cannot be run; the run then continues with whatever
    // catalog.json is on disk.
    std::string dbt_missing_warning() const {
        return "⚠️ 'dbt docs generate' 失败: Failed to execute 'dbt docs generate' command for project: " +
               project_.root().string() + ". 继续使用现有目录 (catalog.json) 如果可用.\n";
    }

    test_support::TempTree project_;
    test_support::TempTree bin_;
    kivi_test::ScopedEnv env_;
};

TEST_F(InitGenerator, BesideTheSqlFilesWithDbtignoreAndProblems) {
    // Four nodes: two models with metadata, one model without it, and a seed whose name matches a
    // SQL file although it is not a model.
    catalog({{"model.shop.stg_orders", "stg_orders", {{"order_id", "integer"}, {"status", "varchar"}}},
             {"model.shop.orders", "orders", {{"amount", "numeric(10,2)"}}},
             {"model.shop.customers", std::nullopt},
             {"seed.shop.raw_payments", "raw_payments", {{"id", "integer"}}}});
    project_.file("models/staging/stg_orders.sql", "select 1");
    project_.file("models/marts/orders.sql", "select 2");
    project_.file("models/marts/customers.sql", "select 3");
    project_.file("models/raw_payments.sql", "select 4");
    // The existing orders.yml is kept as it is, yet its pattern is still added to .dbtignore.
    project_.file("models/marts/orders.yml", "name: hand_edited\nmetrics: []\n");
    // A file that is not SQL is not counted, so the run finds 4 files.
    project_.file("models/notes.txt", "not a model");

    // With no semantic_model_paths, models are generated beside their SQL files. .dbtignore then
    // gets one pattern per file written or kept rather than a folder-wide glob, and the files for
    // customers and raw_payments get none.
    const Outcome outcome = run("projects:\n  - name: shop\n    schema: ANALYTICS\n    model_paths: [models]\n");
    ASSERT_TRUE(outcome.ok) << outcome.error;
    const std::string customers = path("models/marts/customers.sql");
    const std::string payments = path("models/raw_payments.sql");
    // clang-format off
    EXPECT_EQ(outcome.out,
              opening() +
              "🔍 正在根据 kiv.yml 中的 model_paths 扫描 SQL 文件: [\"models\"]\n"
              "ℹ️ 找到 4 SQL 模型文件要处理.\n"
              "ℹ️ 语义模型将与它们的 SQL 对应物并行生成.\n"
              "ℹ️ 选择了 side-by-side 生成. 确保 .dbtignore 被更新...\n"
              "+ Adding pattern to .dbtignore: models/staging/stg_orders.yml\n"
              "+ Adding pattern to .dbtignore: models/marts/orders.yml\n"
              "✅ .dbtignore 已更新 at " + path(".dbtignore") + "\n"
              "\n"
              "🎉 成功生成 1 个语义模型 YAML 文件.\n"
              "ℹ️ 保留 1 个已存在的文件, 未覆盖:\n"
              "   - " + path("models/marts/orders.yml") + "\n"
              "ℹ️ 运行 'kivi generate' 可更新已存在的语义模型.\n"
              "❌ 遇到 2 个问题模型:\n"
              "   - " + customers + ": 跳过模型 'customers' (从文件 " + customers + "): 目录条目中缺少元数据.\n"
              "   - " + payments + ": SQL 模型文件 '" + payments +
              "' (模型名称: 'raw_payments') 找到, 但 dbt 目录中没有对应的条目. 跳过.\n");
    // clang-format on
    // clang-format off
    EXPECT_EQ(outcome.err,
              dbt_missing_warning() +
              "⚠️ Warning: 跳过模型 'customers' (从文件 " + customers + "): 目录条目中缺少元数据.\n"
              "⚠️ Warning: SQL 模型文件 '" + payments +
              "' (模型名称: 'raw_payments') 找到, 但 dbt 目录中没有对应的条目. 跳过.\n");
    // clang-format on
    // The semantic model kept is kivi's too.
    EXPECT_EQ(read(".dbtignore"), "models/staging/stg_orders.yml\nmodels/marts/orders.yml\n");
    // varchar status becomes a dimension and integer order_id a measure, and database comes from
    // the metadata. schema is absent here, where kiv.yml names ANALYTICS, while the next test,
    // whose kiv.yml gives no schema, does write it.
    EXPECT_EQ(read("models/staging/stg_orders.yml"),
              "name: stg_orders\n"
              "database: WH\n"
              "dimensions:\n"
              "  - name: status\n"
              "    description: 描述缺失 - 请更新.\n"
              "    type: varchar\n"
              "measures:\n"
              "  - name: order_id\n"
              "    description: 描述缺失 - 请更新.\n"
              "    type: integer\n");
    // A file already there is kept as it is.
    EXPECT_EQ(read("models/marts/orders.yml"), "name: hand_edited\nmetrics: []\n");
    // customers lacks metadata, so no file is written for it.
    EXPECT_EQ(read("models/marts/customers.yml"), std::nullopt);
}

// Upper-case relation names and three-segment ids, as one warehouse reports them.
TEST_F(InitGenerator, UpperCaseCatalogNamesMatchByDbtsModelName) {
    // The script copies fresh.json over catalog.json. It takes the project folder from its fourth
    // argument, so a successful refresh shows up as the new catalog being loaded.
    test_support::write_script(bin_.root(), "dbt", "cp \"$4/target/fresh.json\" \"$4/target/catalog.json\"");
    // Relation names are upper case, and two packages each have a model named orders, one of them
    // without columns.
    project_.file("target/fresh.json",
                  catalog_json({{"model.jaffle.stg_orders", "STG_ORDERS", {{"ORDER_ID", "NUMBER(38,0)"}}},
                                {"model.jaffle.customers", "CUSTOMERS", {{"NAME", "VARCHAR"}}},
                                {"model.jaffle.orders", "ORDERS"},
                                {"model.jaffle_extra.orders", "ORDERS"}}));
    // Only dbt_project.yml gives model-paths; kiv.yml below names none.
    project_.file("dbt_project.yml", "name: jaffle\nmodel-paths: [models]\n");
    project_.file("models/staging/stg_orders.sql");
    project_.file("models/customers.sql");
    project_.file("models/orders.sql");

    // With no model_paths in kiv.yml, dbt_project.yml's model-paths serve, and
    // semantic_model_paths sends the output under semantic/.
    const Outcome outcome = run("projects:\n  - name: jaffle\n    semantic_model_paths: [semantic]\n");
    // orders.sql gets no entry: the relation name is ORDERS, not orders, and two dbt models are
    // named orders, so neither match rule picks one.
    ASSERT_TRUE(outcome.ok) << outcome.error;
    // clang-format off
    EXPECT_EQ(outcome.out,
              "\n⚙️ 从 dbt 目录生成语义模型...\n"
              "ℹ️ 尝试刷新 dbt 目录 (catalog.json) 通过运行 'dbt docs generate'...\n"
              "Running 'dbt docs generate' for project at: " + project_.root().string() + "\n"
              "✓ 'dbt docs generate' completed successfully.\n"
              "✅ 'dbt docs generate' 成功完成.\n"
              "Loading dbt catalog from: " + path("target/catalog.json") + "\n"
              "✅ 成功解析 catalog.json.\n"
              "ℹ️ kiv.yml 中没有 model_paths, 它们为空, 或没有特定路径配置. 使用 dbt_project.yml model-paths 作为后备.\n"
              "ℹ️ 找到 3 SQL 模型文件要处理.\n"
              "ℹ️ 语义模型将在/下生成: " + path("semantic") + "\n"
              "\n"
              "🎉 成功生成 2 个语义模型 YAML 文件.\n"
              "❌ 遇到 1 个问题模型:\n"
              "   - " + path("models/orders.sql") + ": SQL 模型文件 '" + path("models/orders.sql") +
              "' (模型名称: 'orders') 找到, 但 dbt 目录中没有对应的条目. 跳过.\n");
    // clang-format on
    EXPECT_EQ(read("semantic/staging/stg_orders.yml"),
              "name: STG_ORDERS\n"
              "database: WH\n"
              "schema: ANALYTICS\n"
              "measures:\n"
              "  - name: ORDER_ID\n"
              "    description: 描述缺失 - 请更新.\n"
              "    type: NUMBER(38,0)\n");
    // EXPECT_TRUE on the optional only checks that the file exists.
    EXPECT_TRUE(read("semantic/customers.yml"));
    EXPECT_EQ(read(".dbtignore"), std::nullopt);  // not beside the SQL files: left alone
}

TEST_F(InitGenerator, AFileThatCannotBeWrittenIsAProblemAndTheRunGoesOn) {
    // b's relation name differs from its file stem, which the last check reads back from b.yml.
    catalog({{"model.shop.a", "a"}, {"model.shop.b", "b_table"}, {"model.shop.c", "c"}});
    project_.file("models/x/a.sql");
    project_.file("models/b.sql");
    project_.file("models/c.sql");
    project_.file("semantic/x", "a file where a folder should be");
    project_.dir("semantic/c.yml");

    const Outcome outcome = run("projects:\n  - model_paths: [models]\n    semantic_model_paths: [semantic]\n");
    ASSERT_TRUE(outcome.ok) << outcome.error;
    // The folder error is printed on stderr when it happens and again in the summary. There it is
    // labelled with the model name a rather than a path.
    const std::string mkdir_error = "无法创建目录 '" + path("semantic/x") + "': File exists (os error 17)";
    EXPECT_EQ(outcome.err, dbt_missing_warning() + "❌ Error: " + mkdir_error + "\n");
    // A folder where the file would go is kept like any file.
    // clang-format off
    const std::string summary = "\n🎉 成功生成 1 个语义模型 YAML 文件.\n"
                                "ℹ️ 保留 1 个已存在的文件, 未覆盖:\n"
                                "   - " + path("semantic/c.yml") + "\n"
                                "ℹ️ 运行 'kivi generate' 可更新已存在的语义模型.\n"
                                "❌ 遇到 1 个问题模型:\n"
                                "   - a: " + mkdir_error + "\n";
    // clang-format on
    ASSERT_GE(outcome.out.size(), summary.size());
    // Only the end of stdout is compared, because this test does not pin down the lines before the
    // summary.
    EXPECT_EQ(outcome.out.substr(outcome.out.size() - summary.size()), summary);
    // value_or("") makes a missing b.yml fail the check. Its first line shows that the name comes
    // from the relation, not from the file stem.
    EXPECT_EQ(read("semantic/b.yml").value_or("").rfind("name: b_table\n", 0), 0u);
}

TEST_F(InitGenerator, SqlFilesGoInByteOrderOfTheirPaths) {
    // None of the four files is in the catalog, so each becomes a problem, and the order of the
    // problem labels is the order in which files were processed.
    catalog({{"model.shop.other", "other"}});
    for (const char* file : {"m/a/b.sql", "m/a-b.sql", "m/a.sql", "m/B.sql"}) project_.file(file);
    const Outcome outcome = run("projects:\n  - model_paths: [m]\n    semantic_model_paths: [m]\n");
    ASSERT_TRUE(outcome.ok) << outcome.error;
    std::vector<std::string> labels;
    // Each label is the text between '   - ' and the next ': '.
    for (size_t at = outcome.out.find("   - "); at != std::string::npos; at = outcome.out.find("   - ", at + 1)) {
        labels.push_back(outcome.out.substr(at + 5, outcome.out.find(": ", at) - at - 5));
    }
    // Byte order puts 'B' before lower case, and after 'm/a' it puts '-' before '.' and '.' before
    // '/', hence B.sql, a-b.sql, a.sql and then a/b.sql.
    EXPECT_EQ(labels,
              (std::vector<std::string>{path("m/B.sql"), path("m/a-b.sql"), path("m/a.sql"), path("m/a/b.sql")}));
    // With no file generated, the success line is replaced by the line saying none was generated.
    EXPECT_EQ(outcome.out.find("🎉"), std::string::npos);
    EXPECT_NE(outcome.out.find("\nℹ️ 没有成功生成语义模型 YAML 文件.\n❌ 遇到 4 个问题模型:\n"),
              std::string::npos);
}

// Four runs on one project, each adding what the previous one lacked. Every run returns success
// and only reports why nothing was generated.
TEST_F(InitGenerator, NothingToWorkWithEndsInSuccess) {
    const std::string kiv = "projects:\n  - model_paths: [models]\n";
    Outcome outcome = run(kiv);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.err,
              dbt_missing_warning() + "❌ catalog.json 未找到 at " + path("target/catalog.json") + ". 无法生成模型.\n");

    // This text does not parse as a dbt catalog, so a load or parse failure is reported on stderr.
    project_.file("target/catalog.json", "{\"nodes\": []}");
    outcome = run(kiv);
    ASSERT_TRUE(outcome.ok);
    EXPECT_NE(outcome.err.find("❌ 加载/解析 catalog.json 失败: "), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(". 无法生成模型.\n"), std::string::npos) << outcome.err;

    // catalog() overwrites the file, and a catalog holding only a seed has no models.
    catalog({{"seed.shop.raw", "raw"}});
    outcome = run(kiv);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.out, opening() + "ℹ️ 解析后 dbt 目录中没有找到模型. 没有要生成的内容.\n");

    // A model exists now, but models/ holds no SQL file, so the scan finds nothing to generate.
    catalog({{"model.shop.orders", "orders"}});
    outcome = run(kiv);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.out, opening() +
                               "🔍 正在根据 kiv.yml 中的 model_paths 扫描 SQL 文件: [\"models\"]\n"
                               "根据配置没有找到 SQL 模型文件. 没有要生成的内容.\n");
}

TEST_F(InitGenerator, AnOutputFolderThatCannotBeMadeFailsTheRun) {
    catalog({{"model.shop.orders", "orders"}});
    project_.file("models/orders.sql");
    // semantic is a plain file, so the output folder semantic/out cannot be made.
    project_.file("semantic", "a file");
    const Outcome outcome = run("projects:\n  - semantic_model_paths: [semantic/out]\n");
    // Unlike a single model's write error, a missing output folder ends the whole run with an
    // error status.
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "无法创建语义模型输出目录 '" + path("semantic/out") + "': Not a directory (os error 20)");
}

// Written by a user who may not write into the output folder.
TEST_F(InitGenerator, AModelThatCannotBeWrittenIsAProblem) {
    catalog({{"model.shop.orders", "orders"}});
    project_.file("models/orders.sql");
    project_.dir("semantic");
    // stderr and stdout are joined around a '---' line so that one string carries both out of the
    // lambda. An empty result means the privileges could not be dropped, hence the skip.
    const auto seen = test_support::run_unprivileged([&] {
        const Outcome outcome = run("projects:\n  - model_paths: [models]\n    semantic_model_paths: [semantic]\n");
        return outcome.err + "---\n" + outcome.out;
    });
    if (!seen) GTEST_SKIP() << "cannot drop privileges";
    const std::string error =
        "无法写入 YAML 文件 '" + path("semantic/orders.yml") + "': Permission denied (os error 13)";
    // The write error appears on stderr as it happens, and the summary lists orders as the only
    // problem.
    EXPECT_TRUE(seen->starts_with(dbt_missing_warning() + "❌ Error: " + error + "\n---\n")) << *seen;
    EXPECT_TRUE(seen->ends_with(
        "\nℹ️ 没有成功生成语义模型 YAML 文件.\n❌ 遇到 1 个问题模型:\n   - orders: " + error +
        "\n"))
        << *seen;
}

TEST_F(InitGenerator, ADbtignoreThatCannotBeWrittenFailsTheRunAfterTheModels) {
    catalog({{"model.shop.orders", "orders"}});
    project_.file("models/orders.sql");
    // A .dbtignore link into a missing folder makes the .dbtignore write fail after the models are
    // written.
    project_.symlink(".dbtignore", project_.path("missing/dbtignore"));
    const Outcome outcome = run("projects:\n  - model_paths: [models]\n");
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error,
              "无法写入 .dbtignore 到 " + path(".dbtignore") + ": No such file or directory (os error 2)");
    // The model YAML was written before the failure, so the error status does not undo it.
    EXPECT_TRUE(read("models/orders.yml"));
    // .dbtignore is updated before the summary, so a failure there leaves no success line.
    EXPECT_EQ(outcome.out.find("🎉"), std::string::npos);
}

}  // namespace

}  // namespace unit_commands_init_init_generator_test
