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

}  // namespace

}  // namespace e2e_links_out_of_project_test
