// No command reads a file, or searches a directory, through a symbolic link
// that leads out of the project directory: a cloned project must not make
// kivi send or walk what lies elsewhere on the machine. Links that stay
// inside, and directories the user named in kiv.yml, keep working.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/kivi_runner.hpp"
#include "support/service_double.hpp"
#include "support/text_match.hpp"

namespace e2e_links_out_of_project_test {

namespace {

namespace fs = std::filesystem;
using kivi_test::contains;
using kivi_test::KiviRunner;
using kivi_test::Reply;
using kivi_test::RunResult;
using kivi_test::ServiceDouble;

constexpr const char* kDeploy = "/api/v1/datasets/deploy";
const std::string kSecret = "-----BEGIN PRIVATE KEY----- not for the service";

// A project with a sibling folder outside it whose name starts with the
// project's own ("proj" and "proj-out"), so that a plain prefix test of
// "inside" would let links into it pass.
class LinksOutOfProject : public testing::Test {
protected:
    void SetUp() override {
        outside_ = runner_.project().native() + "-out";
        fs::create_directories(outside_ / "models");
        std::ofstream(outside_ / "secret.sql") << kSecret;
        std::ofstream(outside_ / "models/hidden.yml") << "name: hidden\n";
        std::ofstream(outside_ / "evil.yml") << "name: evil\n";
        runner_.write_file("kiv.yml",
                           "data_source_name: pg\nschema: s\nsemantic_model_paths: [sem]\n"
                           "model_paths: [models]\n");
    }
    void TearDown() override { fs::remove_all(outside_); }

    KiviRunner runner_;
    fs::path outside_;
};

TEST_F(LinksOutOfProject, ModelFilesAndDirectoriesBehindSuchLinksAreNotRead) {
    runner_.write_file("sem/orders.yml", "name: orders\n");
    runner_.write_file("elsewhere_inside/real.yml", "name: aliased\n");
    fs::create_directories(runner_.path("sem/inner"));
    fs::create_symlink("../../elsewhere_inside/real.yml", runner_.path("sem/inner/alias.yml"));
    fs::create_symlink(outside_ / "models", runner_.path("sem/external"));
    fs::create_symlink(outside_ / "evil.yml", runner_.path("sem/evil.yml"));

    const RunResult run = runner_.run({"parse"});
    EXPECT_EQ(run.status, 1);
    const std::string evil = runner_.path("sem/evil.yml").native();
    EXPECT_TRUE(contains(run.out, "⚠️  Warning: Not searching " + runner_.path("sem/external").native() +
                                      ": symbolic link '" + runner_.path("sem/external").native() +
                                      "' leads out of the project directory\n"))
        << run.out;
    EXPECT_TRUE(contains(run.out, "  ❌ 解析语义模型文件 " + evil + " 时出错: symbolic link '" + evil +
                                      "' leads out of the project directory\n"))
        << run.out;
    EXPECT_TRUE(contains(run.out, "  ✅ 解析和验证: orders\n")) << run.out;
    EXPECT_TRUE(contains(run.out, "  ✅ 解析和验证: aliased\n")) << run.out;
    EXPECT_FALSE(contains(run.out, "hidden")) << run.out;
}

// A configured folder that is itself such a link, or has one on its way
// from the project directory, is refused as a folder met in a search is.
TEST_F(LinksOutOfProject, ConfiguredFoldersReachedThroughSuchLinksAreNotSearched) {
    struct Case {
        std::string name;
        std::string project_file;
        std::string link;     // in the project, to the folder outside it
        std::string refused;  // the folder not searched
        std::vector<std::string> args = {"parse"};
    };
    const std::string settings = "data_source_name: pg\nschema: s\n";
    const std::vector<Case> cases = {
        {"a semantic-model folder that is the link", settings + "semantic_model_paths: [sem]\n", "sem", "sem"},
        {"a link on the way to a semantic-model folder", settings + "semantic_model_paths: [linked/models]\n", "linked",
         "linked/models"},
        {"a model folder searched by the fallback", settings + "model_paths: [models]\n", "models", "models"},
        {"a folder named with --path", settings, "models", "models", {"parse", "--path", "models"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KiviRunner runner;
        runner.write_file("kiv.yml", c.project_file);
        fs::create_symlink(c.link == "linked" ? outside_ : outside_ / "models", runner.path(c.link));
        const RunResult run = runner.run(c.args);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        const std::string shown = c.args.size() > 1 ? c.refused : runner.path(c.refused).native();
        const std::string link = c.args.size() > 1 ? c.link : runner.path(c.link).native();
        EXPECT_TRUE(contains(run.out, "⚠️  Warning: Not searching " + shown + ": symbolic link '" + link +
                                          "' leads out of the project directory\n"))
            << run.out;
        EXPECT_FALSE(contains(run.out, "hidden")) << run.out;
    }
}

TEST_F(LinksOutOfProject, DirectoriesNamedInTheProjectFileOutsideItStillWork) {
    runner_.write_file(
        "kiv.yml", "data_source_name: pg\nschema: s\nsemantic_model_paths: [" + (outside_ / "models").native() + "]\n");
    const RunResult run = runner_.run({"parse"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "  ✅ 解析和验证: hidden\n")) << run.out;
}

TEST_F(LinksOutOfProject, SqlFileBehindSuchALinkIsNotFoundAndNeverSent) {
    auto server = ServiceDouble::start();
    ASSERT_TRUE(server) << server.error().outermost();
    (*server)->answer("/api/v1/api_keys/validate", Reply::json(200, R"({"valid":true})"));
    (*server)->answer(kDeploy, Reply::json(200, R"({"results":[{"success":true,"model_name":"orders",)"
                                                R"("data_source_name":"pg","schema":"s","errors":[]}]})"));
    runner_.write_file(runner_.home() / ".kivi/credentials.yml",
                       "url: '" + (*server)->base_url() + "'\napi_key: 'key-1'\n");
    runner_.write_file("sem/orders.yml", "name: orders\n");
    fs::create_directories(runner_.path("models"));
    fs::create_symlink(outside_ / "secret.sql", runner_.path("models/orders.sql"));

    const RunResult run = runner_.run({"deploy"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "   ⚠️ 模型 'orders' 的 SQL 文件 " +
                                      runner_.path("models/orders.sql").native() +
                                      " 是指向项目目录之外的符号链接, 未读取。\n"))
        << run.out;
    bool sent = false;
    for (const auto& request : (*server)->requests()) {
        if (request.path != kDeploy) continue;
        sent = true;
        EXPECT_FALSE(contains(request.body, "PRIVATE KEY")) << request.body;
        EXPECT_TRUE(contains(request.body, R"("sql_definition":"SELECT * FROM s.orders")")) << request.body;
    }
    EXPECT_TRUE(sent);
}

// Models and SQL files in a model folder that is such a link are neither
// read nor sent.
TEST_F(LinksOutOfProject, NothingIsSentFromAModelFolderThatLeadsOut) {
    auto server = ServiceDouble::start();
    ASSERT_TRUE(server) << server.error().outermost();
    (*server)->answer("/api/v1/api_keys/validate", Reply::json(200, R"({"valid":true})"));
    runner_.write_file(runner_.home() / ".kivi/credentials.yml",
                       "url: '" + (*server)->base_url() + "'\napi_key: 'key-1'\n");
    runner_.write_file("sem/secret.yml", "name: secret\n");
    fs::create_symlink(outside_, runner_.path("models"));

    const RunResult run = runner_.run({"deploy", "--dry-run"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(contains(run.out, "   ⚠️ 模型 'secret' 的 SQL 文件 " +
                                      runner_.path("models/secret.sql").native() +
                                      " 是指向项目目录之外的符号链接, 未读取。\n"))
        << run.out;

    // With no semantic-model folder, the model folder itself is the place searched.
    runner_.write_file("kiv.yml", "data_source_name: pg\nschema: s\nmodel_paths: [models]\n");
    const RunResult fallback = runner_.run({"deploy", "--recursive"});
    EXPECT_EQ(fallback.status, 0) << fallback.out << fallback.err;
    EXPECT_FALSE(contains(fallback.out, "hidden")) << fallback.out;
    EXPECT_FALSE(contains(fallback.out, "evil")) << fallback.out;
    for (const auto& request : (*server)->requests()) EXPECT_NE(request.path, kDeploy);
}

}  // namespace

}  // namespace e2e_links_out_of_project_test
