// Folders configured in kiv.yml with "." or ".." in them name the folder they
// lead to: `kivi generate` places each file where that folder's rule puts it,
// and `kivi parse` and `kivi deploy --dry-run` take up what the same folder
// written plainly would give.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generate_fixture.hpp"
#include "support/kivi_runner.hpp"
#include "support/service_double.hpp"
#include "support/text_match.hpp"

namespace e2e_configured_paths_test {

namespace {

namespace stdfs = std::filesystem;
using generate_test::Column;
using generate_test::GenerateProject;
using generate_test::Node;
using generate_test::RunOutcome;
using generate_test::succeeded;
using generate_test::tree_snapshot;
using kivi_test::contains;
using kivi_test::KiviRunner;
using kivi_test::RunResult;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

const std::vector<Node> kShopCatalog = {
    Node{"model.shop.marts.orders", "orders", {Column{"amount", "numeric"}}},
};

struct FoldCase {
    const char* name;
    std::string dotted;  // kiv.yml with "." and ".." in its folders
    std::string plain;   // the same folders written plainly
    std::string dotted_entry;
    std::vector<std::string> made;      // files the run writes
    std::vector<std::string> not_made;  // no file or folder there
    std::string dbtignore;              // what .dbtignore holds after the run ("": none)
};

struct GenerateRun {
    RunOutcome outcome;
    std::map<std::string, std::string> tree;
};

GenerateRun generate_with(const std::string& kiv_yml) {
    GenerateProject p;
    p.write("kiv.yml", kiv_yml);
    p.write("dbt_project.yml", "name: shop\nmodel-paths: [models]\n");
    p.write("models/marts/orders.sql", "select 1");
    p.catalog(kShopCatalog);
    GenerateRun run{p.run({}), {}};
    run.outcome.out = replaced(run.outcome.out, p.dir().string(), "{P}");
    run.tree = tree_snapshot(p.dir());
    run.tree.erase("kiv.yml");
    return run;
}

// "models/../models" is "models": the same files in the same places, the same
// .dbtignore lines and the same output, but for the entry as kiv.yml holds it.
TEST(ConfiguredPaths, GenerateFoldsDotsInTheModelAndSemanticModelPaths) {
    const std::vector<FoldCase> cases = {
        {"a folder of their own",
         "projects:\n  - name: shop\n    model_paths: [models/../models]\n    semantic_model_paths: [sm]\n",
         "projects:\n  - name: shop\n    model_paths: [models]\n    semantic_model_paths: [sm]\n",
         "models/../models",
         {"sm/marts/orders.yml"},
         {"models/marts/orders.yml", "models/models"},
         ""},
        {"a folder of their own written with dots",
         "projects:\n  - name: shop\n    model_paths: [models]\n    semantic_model_paths: [./sm/x/..//]\n",
         "projects:\n  - name: shop\n    model_paths: [models]\n    semantic_model_paths: [sm/]\n",
         "models",
         {"sm/marts/orders.yml"},
         {"sm/x", "models/marts/orders.yml"},
         ""},
        {"beside their SQL files",
         "projects:\n  - name: shop\n    model_paths: [models/../models]\n",
         "projects:\n  - name: shop\n    model_paths: [models]\n",
         "models/../models",
         {"models/marts/orders.yml"},
         {},
         "models/marts/orders.yml\n"},
    };
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(c.name);
        const GenerateRun dotted = generate_with(c.dotted);
        const GenerateRun plain = generate_with(c.plain);
        ASSERT_TRUE(succeeded(dotted.outcome)) << dotted.outcome.terminal;
        ASSERT_TRUE(succeeded(plain.outcome)) << plain.outcome.terminal;
        for (const std::string& file : c.made) EXPECT_TRUE(dotted.tree.contains(file)) << file;
        for (const std::string& path : c.not_made) EXPECT_FALSE(dotted.tree.contains(path)) << path;
        EXPECT_EQ(dotted.tree.contains(".dbtignore") ? dotted.tree.at(".dbtignore") : "", c.dbtignore);
        EXPECT_EQ(dotted.tree, plain.tree);
        EXPECT_EQ(replaced(dotted.outcome.out, "[\"" + c.dotted_entry + "\"]", "[\"models\"]"), plain.outcome.out);
    }
}

// A model path that climbs out of the project to a sibling folder: its SQL
// files are read there, but their models go to the semantic-model folder
// alone; nothing is written beside the sibling's SQL files.
TEST(ConfiguredPaths, GenerateKeepsModelsOfAFolderOutsideTheProjectInTheSemanticModelFolder) {
    GenerateProject p;
    const stdfs::path sm = p.path("proj/sm");
    p.write("proj/kiv.yml",
            "projects:\n  - name: shop\n    model_paths: [models/../../proj-out/models]\n"
            "    semantic_model_paths: [" +
                sm.string() + "]\n");
    p.write("proj/dbt_project.yml", "name: shop\nmodel-paths: [models]\n");
    p.write("proj/target/catalog.json", generate_test::catalog_json(kShopCatalog));
    p.write("proj-out/models/marts/orders.sql", "select 1");
    const auto sibling = tree_snapshot(p.path("proj-out"));
    p.work_in("proj");

    const RunOutcome run = p.run({});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    EXPECT_TRUE(contains(run.out, "   ✨ 生成新的语义模型: " + (sm / "orders.yml").string() + "\n")) << run.out;
    EXPECT_TRUE(p.exists("proj/sm/orders.yml"));
    EXPECT_EQ(tree_snapshot(p.path("proj-out")), sibling);
    EXPECT_FALSE(p.exists("proj/models"));
    EXPECT_FALSE(p.exists("proj/.dbtignore"));
}

// parse and deploy --dry-run take up the same files, with the same section
// and SQL, from a folder written with ".." as from the folder written plainly.
TEST(ConfiguredPaths, ParseAndDeployFoldDotsInTheConfiguredFolders) {
    struct Case {
        const char* name;
        std::string dotted_paths;  // the section's folder keys
        std::string plain_paths;
    };
    const std::vector<Case> cases = {
        {"models beside their SQL files", "    model_paths: [models/../models]\n", "    model_paths: [models]\n"},
        {"a folder of their own", "    model_paths: [models/../models]\n    semantic_model_paths: [sm/./x/../]\n",
         "    model_paths: [models]\n    semantic_model_paths: [sm/]\n"},
    };
    auto server = kivi_test::ServiceDouble::start();
    ASSERT_TRUE(server) << server.error().outermost();
    (*server)->answer("/api/v1/api_keys/validate", kivi_test::Reply::json(200, R"({"valid":true})"));
    const auto run_with = [&](const std::string& paths, const std::vector<std::string>& args) {
        KiviRunner runner;
        runner.write_file(runner.home() / ".kivi/credentials.yml",
                          "url: '" + (*server)->base_url() + "'\napi_key: 'key-1'\n");
        runner.write_file("kiv.yml",
                          "projects:\n  - name: shop\n    data_source_name: pg\n    schema: marts\n" + paths);
        runner.write_file("models/orders.sql", "select 1\n");
        runner.write_file("models/orders.yml", "name: orders\n");
        runner.write_file("sm/orders.yml", "name: orders\n");
        RunResult result = runner.run(args);
        result.out = replaced(result.out, runner.project().string(), "{P}");
        return result;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"parse"}, std::vector<std::string>{"deploy", "--dry-run"}}) {
            SCOPED_TRACE(args.front());
            const RunResult dotted = run_with(c.dotted_paths, args);
            const RunResult plain = run_with(c.plain_paths, args);
            EXPECT_EQ(dotted.status, 0) << dotted.out << dotted.err;
            EXPECT_TRUE(contains(dotted.out, "上下文: shop") || contains(dotted.out, "'shop'")) << dotted.out;
            EXPECT_EQ(replaced(dotted.out, "sm/./x/../", "sm/"), plain.out);
            EXPECT_EQ(dotted.err, plain.err);
        }
    }
}

}  // namespace

}  // namespace e2e_configured_paths_test
