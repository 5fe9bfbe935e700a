// `kivi init` as a user runs it: on a terminal answering its questions,
// against the service double, with a fake dbt on PATH. Standard output goes to
// a file so it can be compared whole; the terminal shows the questions and
// standard error.

#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "generate_fixture.hpp"
#include "support/closed_port.hpp"
#include "support/command_summaries.hpp"
#include "support/fake_program.hpp"
#include "support/git_check_ignore.hpp"
#include "support/kivi_runner.hpp"
#include "support/pty_driver.hpp"
#include "support/service_double.hpp"
#include "support/temp_dir.hpp"
#include "support/text_match.hpp"
#include "support/unprivileged.hpp"

namespace e2e_init_test {

namespace {

namespace stdfs = std::filesystem;
using generate_test::catalog_json;
using generate_test::Column;
using generate_test::Node;
using kivi_test::contains;
using kivi_test::KiviRunner;
using kivi_test::Reply;
using kivi_test::ServiceDouble;
using kivi_test::TempDir;
using test_support::PtyKey;
using test_support::PtyOptions;
using test_support::PtyProcess;

constexpr const char* kValidate = "/api/v1/api_keys/validate";
constexpr const char* kDataSources = "/api/v1/data_sources";
constexpr const char* kApiKey = "sk-init-test";

// Questions, as far as the tests need them to know when to answer.
constexpr const char* kKindQuestion = "选择你的数据库类型:";
constexpr const char* kConfirmDataSource = "确认连接详细信息并创建此数据源?";
constexpr const char* kGroupQuestion = "选择您想要为语义模型创建的 dbt 模型路径:";
constexpr const char* kOverwriteQuestion = "你想覆盖它吗？";
constexpr const char* kDirectoryQuestion = "输入生成的语义模型 YAML 文件的目录";
constexpr const char* kGenerateQuestion = "你想使用 `dbt docs generate` 并构建你的基础 yml 文件吗？";

const std::string kBanner = "🚀 初始化 KivAI...\n\n";
const std::string kCredentialsFound = "✅ KivAI 凭据已找到并验证。\n";
const std::string kClosingLine = "\n✨ Kiv 初始化完成！✨\n\n";

// A dbt project with one model group that has a subgroup, two SQL models in
// the catalog and one that dbt never built as a model.
const std::string kDbtProject =
    "name: shop\nmodel-paths: [models]\nmodels:\n  shop:\n    staging:\n      +schema: stg\n";

std::vector<Node> shop_nodes() {
    return {
        Node{"model.shop.stg_orders", "stg_orders", {Column{"order_id", "integer"}, Column{"status", "text"}}},
        Node{"model.shop.orders", "orders", {Column{"amount", "numeric(10,2)", "Order total"}}},
        // A seed named like a SQL model is no model of it.
        Node{"seed.shop.unbuilt", "unbuilt", {Column{"id", "integer"}}},
    };
}

const std::string kStgOrdersYml =
    "name: stg_orders\n"
    "database: warehouse\n"
    "schema: analytics\n"
    "dimensions:\n"
    "  - name: status\n"
    "    description: 描述缺失 - 请更新.\n"
    "    type: text\n"
    "measures:\n"
    "  - name: order_id\n"
    "    description: 描述缺失 - 请更新.\n"
    "    type: integer\n";

// Why a model has no file where a dbt property file holds its place.
std::string property_file_holds_place(const std::string& model) {
    return "dbt 属性文件占据了模型 '" + model +
           "' 的位置, 未生成语义模型. 在 kiv.yml 中设置单独的语义模型目录 (semantic_model_paths) 可为它提供位置.";
}

// One answer: wait for the question, type, then press the keys.
struct Answer {
    std::string question;
    std::string typed;
    std::vector<PtyKey> keys = {PtyKey::Enter};
};

using Dialogue = std::vector<Answer>;

Dialogue operator+(Dialogue a, const Dialogue& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// MySQL/MariaDB (the third kind offered), `confirm` at the confirmation. The
// name is typed, or the default (the dbt project's name) taken when empty.
Dialogue mysql_data_source(const std::string& confirm, const std::string& name = "") {
    return {
        {kKindQuestion, "", {PtyKey::Down, PtyKey::Down, PtyKey::Enter}},
        {"输入此数据源的唯一名称:", name},
        {"输入 MySQL/MariaDB 主机:", "db.internal"},
        {"输入 MySQL/MariaDB 端口:", ""},
        {"输入 MySQL/MariaDB 用户名:", "analyst"},
        {"输入 MySQL/MariaDB 密码:", "hunter2"},
        {"输入默认 MySQL/MariaDB 数据库名称:", "shopdb"},
        {kConfirmDataSource, confirm},
    };
}

const Dialogue kFirstGroup = {{kGroupQuestion, "", {PtyKey::Space, PtyKey::Enter}}};

Dialogue directories(const std::string& answer) { return {{kDirectoryQuestion, answer}}; }
Dialogue generation(const std::string& answer) { return {{kGenerateQuestion, answer}}; }

const std::string kMysqlBody =
    R"({"name":"shop","type":"mysql","host":"db.internal","port":3306,"username":"analyst","password":"hunter2",)"
    R"("jump_host":null,"ssh_username":null,"ssh_private_key":null,"default_database":"shopdb"})";

class InitCommand : public testing::Test {
protected:
    void SetUp() override {
        auto started = ServiceDouble::start();
        ASSERT_TRUE(started) << started.error().outermost();
        server_ = std::move(*started);
        server_->answer(kValidate, Reply::json(200, R"({"valid":true})"));
        server_->answer(kDataSources, Reply::empty(201));
        runner_.prepend_path(bin_.path());
        save_credentials(server_->base_url());
    }

    void save_credentials(const std::string& url) const {
        runner_.write_file(runner_.home() / ".kivi" / "credentials.yml",
                           "url: " + url + "\napi_key: " + std::string(kApiKey) + "\n");
    }
    void write(const stdfs::path& relative, std::string_view content) const { runner_.write_file(relative, content); }
    std::string read(const stdfs::path& relative) const { return runner_.read_file(relative); }
    bool exists(const stdfs::path& relative) const { return runner_.exists(relative); }
    std::string shown(const stdfs::path& relative) const { return runner_.path(relative).string(); }
    std::string project() const { return runner_.project().string(); }

    // The shop project: dbt_project.yml, three SQL models, the catalog in
    // target/fresh.json, and a dbt that copies it into place.
    void shop_project() const {
        write("dbt_project.yml", kDbtProject);
        write("models/staging/stg_orders.sql", "select 1 as order_id, 'new' as status");
        write("models/marts/orders.sql", "select 9.5 as amount");
        write("models/marts/unbuilt.sql", "select 0");
        write("target/fresh.json", catalog_json(shop_nodes()));
        fake_dbt(R"(echo "$@" >> "$4/dbt_calls"; cp "$4/target/fresh.json" "$4/target/catalog.json")");
    }
    void fake_dbt(std::string_view body) const { test_support::write_script(bin_.path(), "dbt", body); }
    // A dbt that fails: the catalog on disk is used.
    void failing_dbt() const { fake_dbt("echo 'Compilation Error' >&2; exit 1"); }

    // Runs kivi init on a pseudo-terminal, answering the dialogue in order.
    std::unique_ptr<PtyProcess> run(const Dialogue& dialogue, std::vector<std::string> args = {}) {
        args.insert(args.begin(), "init");
        return run_kivi(args, dialogue);
    }
    // Runs kivi with these arguments on a pseudo-terminal, answering the dialogue in order.
    std::unique_ptr<PtyProcess> run_kivi(const std::vector<std::string>& args, const Dialogue& dialogue) {
        PtyOptions options;
        options.argv = {KIVI_BINARY};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        auto env = runner_.environment();
        env["TERM"] = "xterm";
        options.env = env;
        options.cwd = working_dir_.empty() ? runner_.project() : working_dir_;
        if (preamble_.empty()) {
            options.stdout_file = out_.path() / "stdout.txt";
        } else {
            options.argv.insert(options.argv.begin(), {"/bin/sh", "-c", preamble_ + " && exec \"$0\" \"$@\""});
        }
        auto pty = std::make_unique<PtyProcess>(options);
        for (const Answer& answer : dialogue) {
            const auto seen = pty->wait_for(answer.question, std::chrono::seconds(30));
            EXPECT_TRUE(seen);
            if (!seen) {
                pty->close();
                break;
            }
            pty->type(answer.typed);
            for (const PtyKey key : answer.keys) pty->press(key);
        }
        const auto status = pty->wait_exit(std::chrono::seconds(60));
        EXPECT_TRUE(status.has_value()) << pty->text();
        status_ = status && status->exited ? status->code : -1;
        return pty;
    }

    // The generator's opening lines up to the parsed catalog; dbt succeeded or failed.
    std::string generator_start(bool dbt_succeeded) const {
        // clang-format off
        return "\n⚙️ 从 dbt 目录生成语义模型...\n"
               "ℹ️ 尝试刷新 dbt 目录 (catalog.json) 通过运行 'dbt docs generate'...\n"
               "Running 'dbt docs generate' for project at: " + project() + "\n" +
               (dbt_succeeded ? "✓ 'dbt docs generate' completed successfully.\n✅ 'dbt docs generate' 成功完成.\n" : "") +
               "Loading dbt catalog from: " + shown("target/catalog.json") + "\n"
               "✅ 成功解析 catalog.json.\n";
        // clang-format on
    }
    // The summary of a shop run: two files and the SQL model dbt never built.
    std::string shop_summary() const {
        const std::string unbuilt = shown("models/marts/unbuilt.sql");
        // clang-format off
        return "\n🎉 成功生成 2 个语义模型 YAML 文件.\n"
               "❌ 遇到 1 个问题模型:\n"
               "   - " + unbuilt + ": SQL 模型文件 '" + unbuilt + "' (模型名称: 'unbuilt') 找到, 但 dbt 目录中没有对应的条目. 跳过.\n";
        // clang-format on
    }
    // The end of a shop run that writes each model beside its SQL file and
    // creates .dbtignore to keep dbt away from them.
    std::string beside_shop_end() const {
        return "ℹ️ 找到 3 SQL 模型文件要处理.\n"
               "ℹ️ 语义模型将与它们的 SQL 对应物并行生成.\n"
               "ℹ️ 选择了 side-by-side 生成. 确保 .dbtignore 被更新...\n"
               "+ Adding pattern to .dbtignore: models/marts/orders.yml\n"
               "+ Adding pattern to .dbtignore: models/staging/stg_orders.yml\n"
               "✅ .dbtignore 已更新 at " +
               shown(".dbtignore") + "\n" + shop_summary();
    }
    // The summary of a shop run that found one file in place and kept it: a
    // semantic model, or the dbt property file that holds the place of `held_model`.
    std::string shop_summary_keeping(const stdfs::path& kept,
                                     const std::optional<std::string>& held_model = std::nullopt) const {
        const std::string unbuilt = shown("models/marts/unbuilt.sql");
        const std::string kept_line =
            held_model ? "   - " + shown(kept) + ": " + property_file_holds_place(*held_model) + "\n"
                       : "   - " + shown(kept) + "\nℹ️ 运行 'kivi generate' 可更新已存在的语义模型.\n";
        // clang-format off
        return "\n🎉 成功生成 1 个语义模型 YAML 文件.\n"
               "ℹ️ 保留 1 个已存在的文件, 未覆盖:\n" +
               kept_line +
               "❌ 遇到 1 个问题模型:\n"
               "   - " + unbuilt + ": SQL 模型文件 '" + unbuilt + "' (模型名称: 'unbuilt') 找到, 但 dbt 目录中没有对应的条目. 跳过.\n";
        // clang-format on
    }
    std::string kept_start() const {
        return kBanner + kCredentialsFound + "ℹ️ 保持现有的 kiv.yml 文件。配置将被跳过。\n";
    }

    // Lets another user run init here: the home with its credentials, the
    // project and the folders the runs write to become open to all users.
    void open_to_all_users() const {
        for (const stdfs::path& dir :
             {runner_.home(), runner_.home() / ".kivi", runner_.project(), bin_.path(), out_.path()}) {
            stdfs::permissions(dir, stdfs::perms::all);
        }
    }

    std::vector<std::string> request_paths() const {
        std::vector<std::string> paths;
        for (const auto& request : server_->requests()) paths.push_back(request.method + " " + request.path);
        return paths;
    }

    KiviRunner runner_;
    TempDir bin_{"kivi-bin"};
    TempDir out_{"kivi-out"};
    std::unique_ptr<ServiceDouble> server_;
    int status_ = -1;
    // Where init runs; the project directory when empty.
    stdfs::path working_dir_;
    // Shell commands run before init in its process (limits, say). Standard
    // output then stays on the terminal, out of the limits' way.
    std::string preamble_;
};

// ---- a new project ----

TEST_F(InitCommand, NewProjectThroughToGeneratedFiles) {
    shop_project();
    auto pty = run(mysql_data_source("y") + kFirstGroup + directories("semantic") + generation("y"));
    EXPECT_EQ(status_, 0) << pty->text();
    // clang-format off
    EXPECT_EQ(pty->stdout_text(),
              kBanner + kCredentialsFound +
                  "\nℹ️  dbt_project.yml 已找到 (shop). 将使用设置作为默认值。\n\n"
                  "设置 MySQL/MariaDB 连接...\n"
                  "\n\nℹ️ 在 dbt_project.yml 中找到潜在的模型配置（加上一个 '自定义' 选项）:\n\n"
                  "✅ Created kiv.yml at " + shown("kiv.yml") + "\n"
                  "✅ 确保主语义模型目录存在: " + shown("semantic") + "\n"
                  "✅ Updated kiv.yml with semantic_model_paths: semantic\n"
                  "\n⚙️ 从 dbt 目录生成语义模型...\n"
                  "ℹ️ 尝试刷新 dbt 目录 (catalog.json) 通过运行 'dbt docs generate'...\n"
                  "Running 'dbt docs generate' for project at: " + project() + "\n"
                  "✓ 'dbt docs generate' completed successfully.\n"
                  "✅ 'dbt docs generate' 成功完成.\n"
                  "Loading dbt catalog from: " + shown("target/catalog.json") + "\n"
                  "✅ 成功解析 catalog.json.\n"
                  "🔍 正在根据 kiv.yml 中的 model_paths 扫描 SQL 文件: [\"models\"]\n"
                  "ℹ️ 找到 3 SQL 模型文件要处理.\n"
                  "ℹ️ 语义模型将在/下生成: " + shown("semantic") + "\n"
                  "\n🎉 成功生成 2 个语义模型 YAML 文件.\n"
                  "❌ 遇到 1 个问题模型:\n"
                  "   - " + shown("models/marts/unbuilt.sql") + ": SQL 模型文件 '" + shown("models/marts/unbuilt.sql") +
                  "' (模型名称: 'unbuilt') 找到, 但 dbt 目录中没有对应的条目. 跳过.\n" +
                  kClosingLine);
    // clang-format on
    EXPECT_TRUE(contains(pty->text(), "✅ 数据源 'shop' 创建成功！"));
    EXPECT_EQ(read("kiv.yml"),
              "projects:\n"
              "  - data_source_name: shop\n"
              "    database: shopdb\n"
              "    model_paths:\n"
              "      - models\n"
              "    semantic_model_paths:\n"
              "      - semantic\n");
    EXPECT_EQ(read("semantic/staging/stg_orders.yml"), kStgOrdersYml);
    EXPECT_EQ(read("semantic/marts/orders.yml"),
              "name: orders\n"
              "database: warehouse\n"
              "schema: analytics\n"
              "measures:\n"
              "  - name: amount\n"
              "    description: Order total\n"
              "    type: numeric(10,2)\n");
    EXPECT_FALSE(exists("semantic/marts/unbuilt.yml"));
    EXPECT_FALSE(exists(".dbtignore"));
    EXPECT_EQ(read("dbt_calls"), "docs generate --project-dir " + project() + "\n");
    EXPECT_EQ(request_paths(),
              (std::vector<std::string>{"POST /api/v1/api_keys/validate", "POST /api/v1/data_sources"}));
    ASSERT_EQ(server_->requests().size(), 2u);
    EXPECT_EQ(server_->requests()[1].body, kMysqlBody);
    EXPECT_EQ(server_->requests()[1].header("Authorization"), "Bearer " + std::string(kApiKey));
}

TEST_F(InitCommand, NoAtTheDataSourceConfirmationStillWritesTheProjectFile) {
    // A destination that does not exist yet and holds no dbt project: the
    // model paths are typed by hand.
    auto pty = run(mysql_data_source("n", "warehouse") + Dialogue{{"输入您的 dbt 模型路径（逗号分隔）:", ""}} +
                       directories("") + generation("n"),
                   {"--destination-path", "fresh/shop"});
    EXPECT_EQ(status_, 0) << pty->text();
    EXPECT_EQ(pty->stdout_text(),
              kBanner + kCredentialsFound +
                  "设置 MySQL/MariaDB 连接...\n"
                  "ℹ️ 跳过 KivAI Cloud 中的数据源创建.\n"
                  "\nℹ️ 没有创建 dbt-derived 项目上下文. 继续手动模型路径配置...\n"
                  "✅ Created kiv.yml at fresh/shop/kiv.yml\n" +
                  kClosingLine);
    EXPECT_EQ(read("fresh/shop/kiv.yml"),
              "projects:\n"
              "  - data_source_name: warehouse\n"
              "    database: shopdb\n"
              "    model_paths:\n"
              "      - models\n"
              "    semantic_model_paths:\n"
              "      - models\n");
    // The directory answer was dropped with the No to generation.
    EXPECT_EQ(stdfs::directory_iterator(runner_.path("fresh/shop"))->path().filename(), "kiv.yml");
    EXPECT_EQ(request_paths(), std::vector<std::string>{"POST /api/v1/api_keys/validate"});
}

TEST_F(InitCommand, OverwriteYesReplacesTheProjectFile) {
    shop_project();
    write("kiv.yml", "projects:\n  - name: old\n    data_source_name: old_source\n");
    auto pty = run(Dialogue{{kOverwriteQuestion, "y"}} + mysql_data_source("y") + kFirstGroup + directories("") +
                   generation("n"));
    EXPECT_EQ(status_, 0) << pty->text();
    EXPECT_TRUE(contains(pty->text(), "一个 kiv.yml 文件已经存在于 " + shown("kiv.yml") + ". 你想覆盖它吗？ Yes"));
    EXPECT_TRUE(pty->stdout_text().ends_with("✅ Created kiv.yml at " + shown("kiv.yml") + "\n" + kClosingLine))
        << pty->stdout_text();
    EXPECT_EQ(read("kiv.yml"),
              "projects:\n"
              "  - data_source_name: shop\n"
              "    database: shopdb\n"
              "    model_paths:\n"
              "      - models\n"
              "    semantic_model_paths:\n"
              "      - models\n");
    EXPECT_FALSE(exists("dbt_calls"));
    EXPECT_EQ(request_paths(),
              (std::vector<std::string>{"POST /api/v1/api_keys/validate", "POST /api/v1/data_sources"}));
}

TEST_F(InitCommand, InterruptingTheDirectoryQuestionEndsInitWithTheFileAsWritten) {
    shop_project();
    auto pty = run(mysql_data_source("y") + kFirstGroup + Dialogue{{kDirectoryQuestion, "", {PtyKey::CtrlC}}});
    EXPECT_EQ(status_, 1) << pty->text();
    // The prompt's own message, passed on unchanged.
    EXPECT_TRUE(pty->screen().text().ends_with("<interrupted>\nOperation was interrupted by the user"))
        << pty->screen().text();
    EXPECT_TRUE(pty->stdout_text().ends_with("✅ Created kiv.yml at " + shown("kiv.yml") + "\n")) << pty->stdout_text();
    EXPECT_TRUE(contains(read("kiv.yml"), "    semantic_model_paths:\n      - models\n"));
    EXPECT_FALSE(exists("dbt_calls"));
}

// ---- keeping an existing kiv.yml ----

TEST_F(InitCommand, KeepingAndDecliningGenerationLeavesEverythingAsItWas) {
    shop_project();
    const std::string kept = "projects:\n  - name: shop   # mine\n    model_paths: [models]\n";
    write("kiv.yml", kept);
    // Enter takes the default No.
    auto pty = run({{kOverwriteQuestion, ""}, {kGenerateQuestion, "n"}});
    EXPECT_EQ(status_, 0) << pty->text();
    EXPECT_EQ(pty->stdout_text(), kept_start());
    EXPECT_TRUE(contains(pty->text(), "你想覆盖它吗？ No"));
    EXPECT_EQ(read("kiv.yml"), kept);
    EXPECT_FALSE(exists("dbt_calls"));
    EXPECT_EQ(request_paths(), std::vector<std::string>{"POST /api/v1/api_keys/validate"});
}

struct UnloadableCase {
    const char* name;
    bool directory;  // a directory named kiv.yml instead of a file
    std::string error;
};

TEST_F(InitCommand, KeepingAnUnloadableFileWarnsAndSucceeds) {
    for (const UnloadableCase& c : {
             UnloadableCase{"broken YAML", false, "Failed to parse KivAI configuration from "},
             UnloadableCase{"directory", true, "Failed to read KivAI configuration from "},
         }) {
        SCOPED_TRACE(c.name);
        stdfs::remove_all(runner_.path("kiv.yml"));
        if (c.directory) {
            stdfs::create_directories(runner_.path("kiv.yml"));
        } else {
            write("kiv.yml", "projects: [\n");
        }
        auto pty = run({{kOverwriteQuestion, "n"}});
        EXPECT_EQ(status_, 0) << pty->text();
        EXPECT_EQ(pty->stdout_text(), kept_start());
        EXPECT_TRUE(contains(pty->text(), "\n⚠️ 无法加载现有的 kiv.yml: " + c.error + shown("kiv.yml") +
                                              ". 继续覆盖预防消息。\n"))
            << pty->text();
        EXPECT_FALSE(contains(pty->text(), kGenerateQuestion));
        if (c.directory) {
            EXPECT_TRUE(stdfs::is_directory(runner_.path("kiv.yml")));
        } else {
            EXPECT_EQ(read("kiv.yml"), "projects: [\n");
        }
    }
}

TEST_F(InitCommand, KeepingAndGeneratingOffersTheStoredDirectories) {
    shop_project();
    failing_dbt();
    write("target/catalog.json", catalog_json(shop_nodes()));
    write("kiv.yml",
          "projects:\n"
          "  - name: staging\n"
          "    data_source_name: shop\n"
          "    model_paths: [models/staging]\n"
          "    semantic_model_paths: [semantic/a, semantic/b]\n");
    auto pty = run({{kOverwriteQuestion, "n"}, {kGenerateQuestion, "y"}, {kDirectoryQuestion, ""}});
    EXPECT_EQ(status_, 0) << pty->text();
    // Variant for a kept file: no help line, its own words, the stored directories as the default.
    EXPECT_TRUE(
        contains(pty->screen().text(),
                 "\n? 输入生成的语义模型 YAML 文件的目录（用逗号分隔，留空则并行生成）: semantic/a,semantic/b\n"))
        << pty->screen().text();
    EXPECT_TRUE(contains(pty->text(), "[semantic/a,semantic/b] ? "));
    EXPECT_TRUE(
        contains(pty->text(),
                 "\n⚠️ 'dbt docs generate' 失败: 'dbt docs generate' command failed with status: exit status: 1. "
                 "继续使用现有目录 (catalog.json) 如果可用.\n"))
        << pty->text();
    // No closing line on this path.
    EXPECT_EQ(pty->stdout_text(), kept_start() + "✅ 确保主语义模型目录存在: " + shown("semantic/a") +
                                      "\n"
                                      "✅ 确保主语义模型目录存在: " +
                                      shown("semantic/b") +
                                      "\n"
                                      "✅ Updated kiv.yml with semantic_model_paths: semantic/a, semantic/b\n" +
                                      generator_start(false) +
                                      "🔍 正在根据 kiv.yml 中的 model_paths 扫描 SQL 文件: [\"models/staging\"]\n"
                                      "ℹ️ 找到 1 SQL 模型文件要处理.\n"
                                      "ℹ️ 语义模型将在/下生成: " +
                                      shown("semantic/a") +
                                      "\n"
                                      "\n🎉 成功生成 1 个语义模型 YAML 文件.\n");
    // Rewritten in the file's own key order.
    EXPECT_EQ(read("kiv.yml"),
              "projects:\n"
              "  - data_source_name: shop\n"
              "    model_paths:\n"
              "      - models/staging\n"
              "    name: staging\n"
              "    semantic_model_paths:\n"
              "      - semantic/a\n"
              "      - semantic/b\n");
    EXPECT_EQ(read("semantic/a/staging/stg_orders.yml"), kStgOrdersYml);
    // Every directory stored exists, the models going to the first.
    EXPECT_TRUE(stdfs::is_empty(runner_.path("semantic/b")));
    EXPECT_FALSE(exists(".dbtignore"));
}

// Directories written with "." and ".." name the folder they lead to: it is
// the one created and written to, while kiv.yml keeps them as typed.
TEST_F(InitCommand, DirectoriesWithDotsAreTheFoldersTheyLeadTo) {
    shop_project();
    failing_dbt();
    write("target/catalog.json", catalog_json(shop_nodes()));
    write("kiv.yml",
          "projects:\n  - data_source_name: shop\n    model_paths: [models/../models/staging]\n"
          "    semantic_model_paths: []\n");
    auto pty = run({{kOverwriteQuestion, "n"}, {kGenerateQuestion, "y"}, {kDirectoryQuestion, "sem/x/../../sm"}});
    EXPECT_EQ(status_, 0) << pty->text();
    EXPECT_TRUE(contains(pty->stdout_text(), "✅ 确保主语义模型目录存在: " + shown("sm") +
                                                 "\n✅ Updated kiv.yml with semantic_model_paths: sem/x/../../sm\n"))
        << pty->stdout_text();
    EXPECT_TRUE(contains(pty->stdout_text(), "ℹ️ 语义模型将在/下生成: " + shown("sm") + "\n"))
        << pty->stdout_text();
    EXPECT_EQ(read("kiv.yml"),
              "projects:\n  - data_source_name: shop\n    model_paths:\n      - models/../models/staging\n"
              "    semantic_model_paths:\n      - sem/x/../../sm\n");
    EXPECT_EQ(read("sm/staging/stg_orders.yml"), kStgOrdersYml);
    EXPECT_FALSE(exists("sem"));
    EXPECT_FALSE(exists("models/staging/stg_orders.yml"));
    EXPECT_FALSE(exists(".dbtignore"));
}

TEST_F(InitCommand, AProjectFileWithoutProjectsIsSavedAndStillGenerates) {
    shop_project();
    write("kiv.yml", "data_source_name: shop\nunknown_key: dropped\ndatabase: shopdb\n");
    auto pty = run({{kOverwriteQuestion, "n"}, {kGenerateQuestion, "y"}, {kDirectoryQuestion, "semantic"}});
    EXPECT_EQ(status_, 0) << pty->text();
    EXPECT_TRUE(
        contains(pty->text(),
                 "\n⚠️ Warning: 'projects' 数组在 kiv.yml 中为 None。无法更新 semantic_model_paths.\n"))
        << pty->text();
    // No "Updated" line; with no project section the files go beside their SQL files.
    EXPECT_EQ(
        pty->stdout_text(),
        kept_start() + "✅ 确保主语义模型目录存在: " + shown("semantic") + "\n" + generator_start(true) +
            "ℹ️ kiv.yml 中没有 model_paths, 它们为空, 或没有特定路径配置. 使用 dbt_project.yml "
            "model-paths 作为后备.\n" +
            beside_shop_end());
    // Saved all the same: what the file holds is written back.
    EXPECT_EQ(read("kiv.yml"), "data_source_name: shop\ndatabase: shopdb\n");
    EXPECT_TRUE(stdfs::is_directory(runner_.path("semantic")));
    EXPECT_EQ(read("models/staging/stg_orders.yml"), kStgOrdersYml);
    EXPECT_EQ(read(".dbtignore"), "models/marts/orders.yml\nmodels/staging/stg_orders.yml\n");
}

// ---- semantic-model directories ----

TEST_F(InitCommand, AFirstDirectoryThatCannotBeCreatedEndsInit) {
    shop_project();
    write("taken", "a file, not a directory");
    auto pty = run(mysql_data_source("y") + kFirstGroup + directories("taken/semantic, other") + generation("y"));
    EXPECT_EQ(status_, 1) << pty->text();
    EXPECT_TRUE(pty->screen().text().ends_with("\n无法创建语义模型 YAML 的主目录 '" + shown("taken/semantic") +
                                               "': Not a directory (os error 20)"))
        << pty->screen().text();
    EXPECT_TRUE(pty->stdout_text().ends_with("✅ Created kiv.yml at " + shown("kiv.yml") + "\n")) << pty->stdout_text();
    // The project file stays as written; nothing was generated.
    EXPECT_TRUE(contains(read("kiv.yml"), "    semantic_model_paths:\n      - models\n"));
    EXPECT_FALSE(exists("other"));
    EXPECT_FALSE(exists("dbt_calls"));
}

TEST_F(InitCommand, ALaterDirectoryThatCannotBeCreatedEndsInitBeforeAnythingIsStored) {
    shop_project();
    write("taken", "a file, not a directory");
    const std::string kept = "projects:\n  - data_source_name: shop\n    model_paths: [models]\n";
    write("kiv.yml", kept);
    auto pty =
        run({{kOverwriteQuestion, "n"}, {kGenerateQuestion, "y"}, {kDirectoryQuestion, "semantic, taken/semantic"}});
    EXPECT_EQ(status_, 1) << pty->text();
    EXPECT_TRUE(pty->screen().text().ends_with("\n无法创建语义模型 YAML 的主目录 '" + shown("taken/semantic") +
                                               "': Not a directory (os error 20)"))
        << pty->screen().text();
    EXPECT_EQ(pty->stdout_text(), kept_start() + "✅ 确保主语义模型目录存在: " + shown("semantic") + "\n");
    EXPECT_EQ(read("kiv.yml"), kept);
    EXPECT_FALSE(exists("dbt_calls"));
}

TEST_F(InitCommand, BesideModeCreatesThenUpdatesDbtignore) {
    shop_project();
    write("kiv.yml", "projects:\n  - data_source_name: shop\n    model_paths: [\"models/\"]\n");
    // Enter at the directory question: its default is empty.
    auto first = run({{kOverwriteQuestion, "n"}, {kGenerateQuestion, "y"}, {kDirectoryQuestion, ""}});
    EXPECT_EQ(status_, 0) << first->text();
    EXPECT_EQ(first->stdout_text(), kept_start() +
                                        "ℹ️ 语义模型将与它们的 SQL 对应物并行生成。\n"
                                        "✅ Updated kiv.yml with semantic_model_paths: \n" +
                                        generator_start(true) +
                                        "🔍 正在根据 kiv.yml 中的 model_paths 扫描 SQL 文件: [\"models/\"]\n" +
                                        beside_shop_end());
    EXPECT_EQ(read(".dbtignore"), "models/marts/orders.yml\nmodels/staging/stg_orders.yml\n");
    EXPECT_EQ(
        read("kiv.yml"),
        "projects:\n  - data_source_name: shop\n    model_paths:\n      - models/\n    semantic_model_paths: []\n");
    EXPECT_EQ(read("models/staging/stg_orders.yml"), kStgOrdersYml);
    EXPECT_TRUE(exists("models/marts/orders.yml"));

    // Later the user drops a line and ignores target/ too (no final line
    // feed), edits one generated file and deletes the other: the next run
    // keeps the edited file and makes the deleted one again.
    write(".dbtignore", "models/staging/stg_orders.yml\ntarget/");
    write("models/staging/stg_orders.yml", "name: hand_edited\n");
    stdfs::remove(runner_.path("models/marts/orders.yml"));
    auto second = run({{kOverwriteQuestion, "n"}, {kGenerateQuestion, "y"}, {kDirectoryQuestion, ""}});
    EXPECT_EQ(status_, 0) << second->text();
    EXPECT_TRUE(second->stdout_text().ends_with(
        "+ Adding pattern to .dbtignore: models/marts/orders.yml\n"
        "✅ .dbtignore 已更新 at " +
        shown(".dbtignore") + "\n" + shop_summary_keeping("models/staging/stg_orders.yml")))
        << second->stdout_text();
    EXPECT_EQ(read(".dbtignore"), "models/staging/stg_orders.yml\ntarget/\nmodels/marts/orders.yml\n");
    EXPECT_EQ(read("models/staging/stg_orders.yml"), "name: hand_edited\n");
    EXPECT_TRUE(exists("models/marts/orders.yml"));
}

// dbt's own YAML files, as every dbt project has them: sources, tests and
// documentation. One lies where init would put the semantic model of
// models/staging/stg_orders.sql.
const std::vector<std::pair<std::string, std::string>> kPropertyFiles = {
    {"models/schema.yml", "version: 2\nmodels:\n  - name: orders\n    columns:\n      - name: amount\n"},
    {"models/staging/_sources.yml", "version: 2\nsources:\n  - name: raw\n    tables:\n      - name: orders\n"},
    {"models/staging/stg_orders.yml",
     "version: 2\nmodels:\n  - name: stg_orders\n    description: Staged orders\n    columns:\n"
     "      - name: order_id\n        tests: [unique, not_null]\n"},
};

const std::string kHandEditedModel =
    "name: orders   # mine\n"
    "description: Every order placed\n"
    "measures:\n"
    "  - name: amount\n"
    "    description: Order total\n"
    "metrics:\n"
    "  - name: revenue\n"
    "    expr: sum(amount)\n";

struct KeptFilesCase {
    const char* name;
    std::string semantic_model_paths;  // the kiv.yml line, if any
    bool hand_edited_model;            // semantic/marts/orders.yml written by hand
    std::string generated;             // the one file written
    std::string kept;                  // the one file kept
    std::optional<std::string> held;   // the model whose place it holds, when it is a dbt property file
    std::string dbtignore_output;      // what the run says about .dbtignore
    std::string dbtignore;             // .dbtignore after the run
};

TEST_F(InitCommand, FilesAlreadyThereAreKeptAndOnlyKivisFilesAreHiddenFromDbt) {
    const std::string mine = "target/\n# mine\n";
    for (const KeptFilesCase& c : {
             KeptFilesCase{"default answer: the model paths", "    semantic_model_paths: [models]\n", false,
                           "models/marts/orders.yml", "models/staging/stg_orders.yml", "stg_orders",
                           "+ Adding pattern to .dbtignore: models/marts/orders.yml\n",
                           mine + "models/marts/orders.yml\n"},
             KeptFilesCase{"beside the SQL files", "", false, "models/marts/orders.yml",
                           "models/staging/stg_orders.yml", "stg_orders",
                           "+ Adding pattern to .dbtignore: models/marts/orders.yml\n",
                           mine + "models/marts/orders.yml\n"},
             KeptFilesCase{"a directory of their own", "    semantic_model_paths: [semantic]\n", true,
                           "semantic/staging/stg_orders.yml", "semantic/marts/orders.yml", std::nullopt, "", mine},
         }) {
        SCOPED_TRACE(c.name);
        stdfs::remove_all(runner_.path("models"));
        stdfs::remove_all(runner_.path("semantic"));
        shop_project();
        for (const auto& [file, text] : kPropertyFiles) write(file, text);
        if (c.hand_edited_model) write("semantic/marts/orders.yml", kHandEditedModel);
        write(".dbtignore", mine);
        write("kiv.yml", "projects:\n  - data_source_name: shop\n    model_paths: [models]\n" + c.semantic_model_paths);

        auto pty = run({{kOverwriteQuestion, "n"}, {kGenerateQuestion, "y"}, {kDirectoryQuestion, ""}});
        EXPECT_EQ(status_, 0) << pty->text();
        for (const auto& [file, text] : kPropertyFiles) EXPECT_EQ(read(file), text) << file;
        if (c.hand_edited_model) {
            EXPECT_EQ(read("semantic/marts/orders.yml"), kHandEditedModel);
        }
        EXPECT_TRUE(contains(read(c.generated), "name: "));
        EXPECT_TRUE(pty->stdout_text().ends_with(
            c.dbtignore_output +
            (c.dbtignore_output.empty() ? "" : "✅ .dbtignore 已更新 at " + shown(".dbtignore") + "\n") +
            shop_summary_keeping(c.kept, c.held)))
            << pty->stdout_text();

        // dbt reads .dbtignore as git reads .gitignore: it skips kivi's file
        // and still sees each of the user's.
        EXPECT_EQ(read(".dbtignore"), c.dbtignore);
        std::vector<std::string> yml_files;
        for (const auto& entry : stdfs::recursive_directory_iterator(runner_.path("models"))) {
            if (entry.path().extension() == ".yml") {
                yml_files.push_back(entry.path().lexically_relative(runner_.project()).string());
            }
        }
        std::set<std::string> expected_ignored;
        if (c.generated.starts_with("models/")) expected_ignored.insert(c.generated);
        EXPECT_EQ(kivi_test::ignored_by_rules(read(".dbtignore"), yml_files), expected_ignored);
    }
}

// .dbtignore after init lists every semantic model init met among dbt's
// models, whatever earlier runs left, and no property file: a stale line of
// kivi's over the user's property file is taken out, and the hint on updating
// kept files is given only for a kept semantic model.
TEST_F(InitCommand, AStaleLineOverAPropertyFileGoesAndALostLineComesBack) {
    shop_project();
    const std::string properties = kPropertyFiles[2].second;  // models/staging/stg_orders.yml
    write("models/staging/stg_orders.yml", properties);
    write("models/marts/orders.yml", kHandEditedModel);
    write(".dbtignore", "target/\nmodels/staging/stg_orders.yml\n# mine");
    write("kiv.yml", "projects:\n  - data_source_name: shop\n    model_paths: [models]\n");

    auto pty = run({{kOverwriteQuestion, "n"}, {kGenerateQuestion, "y"}, {kDirectoryQuestion, ""}});
    EXPECT_EQ(status_, 0) << pty->text();
    const std::string unbuilt = shown("models/marts/unbuilt.sql");
    // clang-format off
    EXPECT_TRUE(pty->stdout_text().ends_with(
        "ℹ️ 选择了 side-by-side 生成. 确保 .dbtignore 被更新...\n"
        "+ Adding pattern to .dbtignore: models/marts/orders.yml\n"
        "- Removing pattern from .dbtignore: models/staging/stg_orders.yml\n"
        "✅ .dbtignore 已更新 at " + shown(".dbtignore") + "\n"
        "\nℹ️ 没有成功生成语义模型 YAML 文件.\n"
        "ℹ️ 保留 2 个已存在的文件, 未覆盖:\n"
        "   - " + shown("models/marts/orders.yml") + "\n"
        "   - " + shown("models/staging/stg_orders.yml") + ": " + property_file_holds_place("stg_orders") + "\n"
        "ℹ️ 运行 'kivi generate' 可更新已存在的语义模型.\n"
        "❌ 遇到 1 个问题模型:\n"
        "   - " + unbuilt + ": SQL 模型文件 '" + unbuilt + "' (模型名称: 'unbuilt') 找到, 但 dbt 目录中没有对应的条目. 跳过.\n"))
        << pty->stdout_text();
    // clang-format on
    EXPECT_EQ(read("models/staging/stg_orders.yml"), properties);
    EXPECT_EQ(read("models/marts/orders.yml"), kHandEditedModel);
    EXPECT_EQ(read(".dbtignore"), "target/\n# mine\nmodels/marts/orders.yml\n");
    EXPECT_EQ(
        kivi_test::ignored_by_rules(read(".dbtignore"), {"models/marts/orders.yml", "models/staging/stg_orders.yml"}),
        std::set<std::string>{"models/marts/orders.yml"});
}

// The same model file for init and a later generate, and every directory
// stored ready for deploy.
TEST_F(InitCommand, InitAndGenerateWriteOneFilePerModelThatDeployFindsOnce) {
    shop_project();
    stdfs::remove(runner_.path("models/marts/unbuilt.sql"));
    write("kiv.yml", "projects:\n  - data_source_name: shop\n    model_paths: [models]\n");
    auto init = run({{kOverwriteQuestion, "n"},
                     {kGenerateQuestion, "y"},
                     {kDirectoryQuestion, "semantic_models/marts, semantic/core,semantic/extra"}});
    EXPECT_EQ(status_, 0) << init->text();
    for (const char* dir : {"semantic_models/marts", "semantic/core", "semantic/extra"}) {
        EXPECT_TRUE(stdfs::is_directory(runner_.path(dir))) << dir;
    }
    const auto model_files = [this] {
        std::set<std::string> files;
        for (const char* dir : {"semantic_models", "semantic"}) {
            for (const auto& entry : stdfs::recursive_directory_iterator(runner_.path(dir))) {
                if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(runner_.project()));
            }
        }
        return files;
    };
    // models/marts/orders.sql: the repeated "marts" is not doubled.
    const std::set<std::string> expected = {"semantic_models/marts/orders.yml",
                                            "semantic_models/marts/staging/stg_orders.yml"};
    EXPECT_EQ(model_files(), expected);

    const auto each_model_once = [this](const std::string& when) {
        SCOPED_TRACE(when);
        const kivi_test::RunResult deploy = runner_.run({"deploy", "--dry-run"});
        EXPECT_EQ(deploy.status, 0) << deploy.out << deploy.err;
        EXPECT_FALSE(contains(deploy.out + deploy.err, "dir_not_found")) << deploy.out << deploy.err;
        EXPECT_TRUE(contains(deploy.out, "📦 将尝试部署 2 个模型:\n")) << deploy.out;
        for (const std::string model : {"orders", "stg_orders"}) {
            const std::string line = "  模型名称:      " + model + "\n";
            const size_t at = deploy.out.find(line);
            EXPECT_NE(at, std::string::npos) << model;
            EXPECT_EQ(deploy.out.find(line, at + 1), std::string::npos) << model;
        }
    };
    each_model_once("after init");

    auto generate = run_kivi({"generate"}, {{std::string(generate_test::kRefreshQuestion), "n"}});
    EXPECT_EQ(status_, 0) << generate->text();
    EXPECT_TRUE(contains(generate->stdout_text(), kivi_test::generate_summary(2, 0, 0, 0, true)))
        << generate->stdout_text();
    EXPECT_EQ(model_files(), expected);
    each_model_once("after generate");
}

// ---- several dbt groups ----

// Two groups chosen, each with its own schema: the generator serves both,
// each model with its group's defaults into its group's place (by default
// beside the SQL files), and the summary covers the whole run.
TEST_F(InitCommand, ChoosingTwoGroupsGeneratesTheModelsOfBoth) {
    shop_project();
    write("dbt_project.yml",
          "name: shop\nmodel-paths: [models]\nmodels:\n  shop:\n    marts:\n      +materialized: table\n"
          "    staging:\n      +schema: stg\n");
    std::vector<Node> nodes = shop_nodes();
    nodes[0].schema = "stg";  // stg_orders
    write("target/fresh.json", catalog_json(nodes));
    const Dialogue marts_and_staging = {
        {kGroupQuestion, "", {PtyKey::Down, PtyKey::Space, PtyKey::Down, PtyKey::Space, PtyKey::Enter}}};
    auto pty = run(mysql_data_source("y") + marts_and_staging + directories("") + generation("y"));
    EXPECT_EQ(status_, 0) << pty->text();
    EXPECT_EQ(read("kiv.yml"),
              "projects:\n"
              "  - data_source_name: shop\n"
              "    database: shopdb\n"
              "    model_paths:\n"
              "      - models/marts\n"
              "    semantic_model_paths:\n"
              "      - models/marts\n"
              "  - data_source_name: shop\n"
              "    schema: stg\n"
              "    database: shopdb\n"
              "    model_paths:\n"
              "      - models/staging\n"
              "    semantic_model_paths:\n"
              "      - models/staging\n");
    // clang-format off
    EXPECT_TRUE(pty->stdout_text().ends_with(
        "✅ Updated kiv.yml with semantic_model_paths: models/marts\n" +
        generator_start(true) +
        "🔍 正在根据 kiv.yml 中的 model_paths 扫描 SQL 文件: [\"models/marts\", \"models/staging\"]\n"
        "ℹ️ 找到 3 SQL 模型文件要处理.\n"
        "ℹ️ 语义模型将在/下生成: " + shown("models/marts") + "\n"
        "ℹ️ 语义模型将在/下生成: " + shown("models/staging") + "\n"
        "+ Adding pattern to .dbtignore: models/marts/orders.yml\n"
        "+ Adding pattern to .dbtignore: models/staging/stg_orders.yml\n"
        "✅ .dbtignore 已更新 at " + shown(".dbtignore") + "\n" +
        shop_summary() + kClosingLine))
        << pty->stdout_text();
    // clang-format on
    // The staging model leaves out the schema of its own group; the marts group has none.
    EXPECT_EQ(read("models/staging/stg_orders.yml"),
              "name: stg_orders\n"
              "database: warehouse\n"
              "dimensions:\n"
              "  - name: status\n"
              "    description: 描述缺失 - 请更新.\n"
              "    type: text\n"
              "measures:\n"
              "  - name: order_id\n"
              "    description: 描述缺失 - 请更新.\n"
              "    type: integer\n");
    EXPECT_TRUE(contains(read("models/marts/orders.yml"), "name: orders\ndatabase: warehouse\nschema: analytics\n"));
    EXPECT_FALSE(exists("models/marts/staging"));
}

// A group two levels deep with the default directory: each model beside its
// SQL file, not in a copy of the group's folder below it.
TEST_F(InitCommand, AGroupTwoLevelsDeepGetsItsModelsBesideTheirSqlFiles) {
    write(
        "dbt_project.yml",
        "name: hubspot\nmodel-paths: [models]\nmodels:\n  hubspot:\n    staging:\n      tmp:\n        +schema: tmp\n");
    write("models/staging/tmp/stg_deals.sql", "select 1");
    write("models/staging/tmp/daily/stg_days.sql", "select 2");
    write("target/catalog.json",
          catalog_json({Node{"model.hubspot.stg_deals", "stg_deals", {Column{"id", "integer"}}, "tmp"},
                        Node{"model.hubspot.stg_days", "stg_days", {Column{"id", "integer"}}, "tmp"}}));
    failing_dbt();
    const Dialogue third_group = {{kGroupQuestion, "", {PtyKey::Down, PtyKey::Down, PtyKey::Space, PtyKey::Enter}}};
    auto pty = run(mysql_data_source("y") + third_group + directories("") + generation("y"));
    EXPECT_EQ(status_, 0) << pty->text();
    EXPECT_TRUE(contains(read("kiv.yml"), "    model_paths:\n      - models/staging/tmp\n"));
    // clang-format off
    EXPECT_TRUE(pty->stdout_text().ends_with(
        "ℹ️ 语义模型将在/下生成: " + shown("models/staging/tmp") + "\n"
        "+ Adding pattern to .dbtignore: models/staging/tmp/daily/stg_days.yml\n"
        "+ Adding pattern to .dbtignore: models/staging/tmp/stg_deals.yml\n"
        "✅ .dbtignore 已更新 at " + shown(".dbtignore") + "\n"
        "\n🎉 成功生成 2 个语义模型 YAML 文件.\n" + kClosingLine))
        << pty->stdout_text();
    // clang-format on
    EXPECT_EQ(read("models/staging/tmp/stg_deals.yml"),
              "name: stg_deals\ndatabase: warehouse\nmeasures:\n"
              "  - name: id\n    description: 描述缺失 - 请更新.\n    type: integer\n");
    EXPECT_TRUE(exists("models/staging/tmp/daily/stg_days.yml"));
    EXPECT_FALSE(exists("models/staging/tmp/staging"));
}

// ---- symbolic links and the project's bounds ----

// Empties the project for the next case of a table.
void clear_project(const stdfs::path& dir) {
    for (const auto& entry : stdfs::directory_iterator(dir)) stdfs::remove_all(entry.path());
}

struct ProjectFileLinkCase {
    const char* name;
    const char* link;  // in the project, pointing into a folder outside it
    const char* points_to;
    std::optional<std::string> content;  // of the file it points to; none: the link dangles
    std::string error;                   // {P}: the project directory
};

// kiv.yml or .dbtignore as a link out of the project: init would write the
// file it points to, so it stops before the first question, before a data
// source is registered or anything is written.
TEST_F(InitCommand, AProjectFileLinkedOutOfTheProjectEndsInitBeforeAnyQuestion) {
    const std::string kiv_yml_error =
        "Failed to write KivAI configuration to {P}/kiv.yml: symbolic link '{P}/kiv.yml' leads out of the project "
        "directory";
    for (const ProjectFileLinkCase& c : {
             ProjectFileLinkCase{"dangling kiv.yml", "kiv.yml", "kiv.yml", std::nullopt, kiv_yml_error},
             ProjectFileLinkCase{"kiv.yml of another project, which a kept file would be saved to", "kiv.yml",
                                 "kiv.yml", "projects:\n  - data_source_name: theirs\n    model_paths: [models]\n",
                                 kiv_yml_error},
             ProjectFileLinkCase{"dangling .dbtignore", ".dbtignore", "ignored", std::nullopt,
                                 "无法写入 .dbtignore 到 {P}/.dbtignore: symbolic link '{P}/.dbtignore' leads out of "
                                 "the project directory"},
         }) {
        SCOPED_TRACE(c.name);
        clear_project(runner_.project());
        server_->clear_requests();
        const TempDir outside("kivi-outside");
        if (c.content) runner_.write_file(outside.path() / c.points_to, *c.content);
        stdfs::create_symlink(outside.path() / c.points_to, runner_.path(c.link));
        shop_project();
        const auto before = generate_test::tree_snapshot(outside.path());

        auto pty = run({});
        EXPECT_EQ(status_, 1) << pty->text();
        EXPECT_EQ(pty->stdout_text(), kBanner + kCredentialsFound);
        // After the credentials spinner, the error alone.
        EXPECT_TRUE(pty->text().ends_with("凭据..." + runner_.at_project(c.error) + "\n")) << pty->text();
        EXPECT_EQ(generate_test::tree_snapshot(outside.path()), before);
        EXPECT_EQ(request_paths(), std::vector<std::string>{"POST /api/v1/api_keys/validate"});
    }
}

struct ModelLinkCase {
    const char* name;
    const char* link;  // in the project, pointing into a folder outside it
    const char* points_to;
    bool to_folder;           // else to a file of the user's
    const char* directories;  // the answer to the directory question
    int status;
    std::string shown;  // on stdout, or the last line on the terminal when init fails; {P}: the project
};

// A semantic-model file or folder as a link out of the project: the file is a
// problem of its own and the others are written; a semantic-model folder that
// leads out ends init before the kept kiv.yml is saved.
TEST_F(InitCommand, NoModelFileIsWrittenWhereALinkLeadsOutOfTheProject) {
    const std::string kept = "projects:\n  - data_source_name: shop\n    model_paths: [models]\n";
    for (const ModelLinkCase& c : {
             ModelLinkCase{"model file linked out", "models/marts/orders.yml", "orders.yml", false, "", 0,
                           "   - orders: 无法写入 YAML 文件 '{P}/models/marts/orders.yml': symbolic link "
                           "'{P}/models/marts/orders.yml' leads out of the project directory\n"},
             ModelLinkCase{"semantic-model folder linked out", "semantic", "semantic", true, "semantic", 1,
                           "无法创建语义模型 YAML 的主目录 '{P}/semantic': symbolic link '{P}/semantic' leads out "
                           "of the project directory"},
         }) {
        SCOPED_TRACE(c.name);
        clear_project(runner_.project());
        const TempDir outside("kivi-outside");
        if (c.to_folder) {
            stdfs::create_directories(outside.path() / c.points_to);
        } else {
            runner_.write_file(outside.path() / c.points_to, "mine\n");
        }
        stdfs::create_directories(runner_.path(c.link).parent_path());
        stdfs::create_symlink(outside.path() / c.points_to, runner_.path(c.link));
        shop_project();  // a linked model folder gets its SQL files through the link
        write("kiv.yml", kept);
        const auto before = generate_test::tree_snapshot(outside.path());

        auto pty = run({{kOverwriteQuestion, "n"}, {kGenerateQuestion, "y"}, {kDirectoryQuestion, c.directories}});
        EXPECT_EQ(status_, c.status) << pty->text();
        EXPECT_EQ(generate_test::tree_snapshot(outside.path()), before);
        if (c.status != 0) {
            EXPECT_TRUE(pty->text().ends_with("\n" + runner_.at_project(c.shown) + "\n")) << pty->text();
            EXPECT_EQ(read("kiv.yml"), kept);
            EXPECT_FALSE(exists("dbt_calls"));
            continue;
        }
        EXPECT_TRUE(contains(pty->stdout_text(), runner_.at_project(c.shown))) << pty->stdout_text();
        EXPECT_TRUE(contains(pty->stdout_text(), "\n🎉 成功生成 1 个语义模型 YAML 文件.\n❌ 遇到 2 个问题模型:\n"))
            << pty->stdout_text();
        EXPECT_EQ(read("models/staging/stg_orders.yml"), kStgOrdersYml);
        EXPECT_EQ(read(".dbtignore"), "models/staging/stg_orders.yml\n");
    }
}

// A model folder behind a link out of the project is not searched: its SQL
// files are never met, and the run says so.
TEST_F(InitCommand, AModelFolderLinkedOutOfTheProjectIsNotSearched) {
    const TempDir outside("kivi-outside");
    stdfs::create_directories(outside.path() / "marts");
    stdfs::create_directories(runner_.path("models"));
    stdfs::create_symlink(outside.path() / "marts", runner_.path("models/marts"));
    shop_project();  // the marts' SQL files land outside, through the link
    write("kiv.yml", "projects:\n  - data_source_name: shop\n    model_paths: [models]\n");
    const auto before = generate_test::tree_snapshot(outside.path());

    auto pty = run({{kOverwriteQuestion, "n"}, {kGenerateQuestion, "y"}, {kDirectoryQuestion, ""}});
    EXPECT_EQ(status_, 0) << pty->text();
    const std::string link = runner_.path("models/marts").string();
    EXPECT_TRUE(contains(pty->text(), "⚠️ 警告: 不搜索 " + link + ": symbolic link '" + link +
                                          "' leads out of the project directory"))
        << pty->text();
    EXPECT_EQ(generate_test::tree_snapshot(outside.path()), before);
    EXPECT_EQ(read("models/staging/stg_orders.yml"), kStgOrdersYml);
}

// Links that stay inside the project are followed, and a folder outside the
// project that the user names is written as before: only a link may not
// carry a write out.
TEST_F(InitCommand, LinksInsideTheProjectAndAFolderTheUserNamesOutsideItAreWritten) {
    const TempDir outside("kivi-outside");
    write("conf/kiv.yml", "projects:\n  - data_source_name: shop\n    model_paths: [models]\n");
    stdfs::create_symlink("conf/kiv.yml", runner_.path("kiv.yml"));
    stdfs::create_directories(runner_.path("lib/marts"));
    stdfs::create_directories(runner_.path("models"));
    stdfs::create_symlink("../lib/marts", runner_.path("models/marts"));
    shop_project();

    auto beside = run({{kOverwriteQuestion, "n"}, {kGenerateQuestion, "y"}, {kDirectoryQuestion, ""}});
    EXPECT_EQ(status_, 0) << beside->text();
    EXPECT_TRUE(beside->stdout_text().ends_with(beside_shop_end())) << beside->stdout_text();
    EXPECT_TRUE(stdfs::is_symlink(runner_.path("kiv.yml")));
    EXPECT_TRUE(contains(read("conf/kiv.yml"), "    semantic_model_paths: []\n"));
    EXPECT_TRUE(contains(read("lib/marts/orders.yml"), "name: orders\n"));

    const std::string shared = "../" + outside.path().filename().string() + "/shared";
    auto named = run({{kOverwriteQuestion, "n"}, {kGenerateQuestion, "y"}, {kDirectoryQuestion, shared}});
    EXPECT_EQ(status_, 0) << named->text();
    EXPECT_TRUE(contains(named->stdout_text(), "\n🎉 成功生成 2 个语义模型 YAML 文件.\n")) << named->stdout_text();
    EXPECT_TRUE(contains(read("conf/kiv.yml"), "    semantic_model_paths:\n      - " + shared + "\n"));
    EXPECT_EQ(read(outside.path() / "shared/staging/stg_orders.yml"), kStgOrdersYml);
    EXPECT_TRUE(contains(read(outside.path() / "shared/marts/orders.yml"), "name: orders\n"));
}

// ---- a Snowflake catalog ----

// Snowflake reports table and column names in upper case; the SQL files are
// named in lower case after the dbt models.
Node snowflake_model(const std::string& model, std::vector<Column> columns) {
    std::string table = model;
    for (char& ch : table) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return Node{"model.jaffle_shop." + model, table, std::move(columns), "PUBLIC", "ANALYTICS"};
}

TEST_F(InitCommand, SnowflakeCatalogGeneratesOneFilePerSqlModel) {
    write("dbt_project.yml", "name: jaffle_shop\nmodel-paths: [models]\n");
    write("models/staging/stg_orders.sql", "select 1");
    write("models/staging/stg_customers.sql", "select 1");
    write("models/marts/customers.sql", "select 1");
    failing_dbt();
    write("target/catalog.json",
          catalog_json({
              snowflake_model("stg_orders", {Column{"ORDER_ID", "NUMBER"}, Column{"STATUS", "TEXT"}}),
              snowflake_model("stg_customers", {Column{"CUSTOMER_ID", "NUMBER"}}),
              snowflake_model("customers", {Column{"CUSTOMER_NAME", "TEXT", "Full name"}}),
              Node{"seed.jaffle_shop.raw_orders", "RAW_ORDERS", {Column{"ID", "NUMBER"}}, "PUBLIC", "ANALYTICS"},
          }));
    write("kiv.yml",
          "projects:\n"
          "  - data_source_name: jaffle\n"
          "    schema: PUBLIC\n"
          "    database: ANALYTICS\n"
          "    model_paths: [models]\n"
          "    semantic_model_paths: [semantic]\n");
    auto pty = run({{kOverwriteQuestion, "n"}, {kGenerateQuestion, "y"}, {kDirectoryQuestion, ""}});
    EXPECT_EQ(status_, 0) << pty->text();
    // Database and schema equal the project's own and are left out of the files.
    EXPECT_TRUE(
        pty->stdout_text().ends_with("ℹ️ 找到 3 SQL 模型文件要处理.\n"
                                     "ℹ️ 语义模型将在/下生成: " +
                                     shown("semantic") +
                                     "\n"
                                     "\n🎉 成功生成 3 个语义模型 YAML 文件.\n"))
        << pty->stdout_text();
    EXPECT_FALSE(contains(pty->text(), "Warning"));
    EXPECT_EQ(read("semantic/staging/stg_orders.yml"),
              "name: STG_ORDERS\n"
              "dimensions:\n"
              "  - name: STATUS\n"
              "    description: 描述缺失 - 请更新.\n"
              "    type: TEXT\n"
              "measures:\n"
              "  - name: ORDER_ID\n"
              "    description: 描述缺失 - 请更新.\n"
              "    type: NUMBER\n");
    EXPECT_TRUE(contains(read("semantic/staging/stg_customers.yml"), "name: STG_CUSTOMERS\n"));
    EXPECT_EQ(read("semantic/marts/customers.yml"),
              "name: CUSTOMERS\n"
              "dimensions:\n"
              "  - name: CUSTOMER_NAME\n"
              "    description: Full name\n"
              "    type: TEXT\n");
}

// ---- credentials ----
struct CredentialsCase {
    const char* name;
    enum { missing, refused, unreachable } kind;
    std::vector<std::string> requests;
};

TEST_F(InitCommand, WithoutValidCredentialsNothingIsCreated) {
    for (const CredentialsCase& c : {
             CredentialsCase{"no credentials file", CredentialsCase::missing, {}},
             CredentialsCase{"key refused", CredentialsCase::refused, {"POST /api/v1/api_keys/validate"}},
             CredentialsCase{"service unreachable", CredentialsCase::unreachable, {}},
         }) {
        SCOPED_TRACE(c.name);
        server_->clear_requests();
        switch (c.kind) {
            case CredentialsCase::missing: stdfs::remove_all(runner_.home() / ".kivi"); break;
            case CredentialsCase::refused:
                save_credentials(server_->base_url());
                server_->answer(kValidate, Reply::json(200, R"({"valid":false})"));
                break;
            case CredentialsCase::unreachable:
                save_credentials("http://127.0.0.1:" + std::to_string(kivi_test::closed_port()));
                break;
        }
        auto pty = run({}, {"--destination-path", "new/project"});
        EXPECT_EQ(status_, 1);
        EXPECT_EQ(pty->stdout_text(), kBanner + "❌ 未找到有效的 KivAI 凭据。\n请先运行 kiv auth。\n");
        // The spinner is gone; only the error is left on the terminal.
        EXPECT_EQ(pty->screen().text(), "未找到有效的 KivAI 凭据");
        EXPECT_FALSE(exists("new"));
        EXPECT_EQ(request_paths(), c.requests);
    }
}

// ---- file names and project places ----

// A model's YAML file is named after its SQL file; with a name as long as a
// folder allows, it is written like any other.
TEST_F(InitCommand, ModelFilesWithNamesUpToTheLongestAFolderHoldsAreWritten) {
    failing_dbt();
    write("kiv.yml", "projects:\n  - model_paths: [models]\n    semantic_model_paths: [semantic]\n");
    for (const std::size_t name_bytes : {240u, 255u}) {
        SCOPED_TRACE(name_bytes);
        const std::string model(name_bytes - 4, 'm');
        stdfs::remove_all(runner_.path("models"));
        stdfs::remove_all(runner_.path("semantic"));
        write("models/" + model + ".sql", "select 1");
        write("target/catalog.json", catalog_json({Node{"model.shop." + model, model, {Column{"status", "text"}}}}));
        auto pty = run({{kOverwriteQuestion, "n"}, {kGenerateQuestion, "y"}, {kDirectoryQuestion, ""}});
        EXPECT_EQ(status_, 0) << pty->text();
        EXPECT_TRUE(pty->stdout_text().ends_with("\n🎉 成功生成 1 个语义模型 YAML 文件.\n")) << pty->stdout_text();
        // clang-format off
        EXPECT_EQ(read("semantic/" + model + ".yml"),
                  "name: " + model + "\n"
                  "database: warehouse\n"
                  "schema: analytics\n"
                  "dimensions:\n"
                  "  - name: status\n"
                  "    description: 描述缺失 - 请更新.\n"
                  "    type: text\n");
        // clang-format on
    }
}

struct ProjectPlaceCase {
    const char* name;
    std::string project;  // the project directory's name, where init runs
    std::string sibling;  // a directory beside it that only looks the same
};

// The project directory is the one whose bytes init was started in, whatever
// they spell: a sibling whose name only reads the same is neither scanned nor
// written to.
TEST_F(InitCommand, TheProjectDirectoryIsScannedByItsOwnBytes) {
    for (const ProjectPlaceCase& c : {
             ProjectPlaceCase{"not UTF-8", "shop\xff", "shop\xEF\xBF\xBD"},
             ProjectPlaceCase{"wildcards and not UTF-8", "[shop] \xfe", "[shop] \xEF\xBF\xBD"},
         }) {
        SCOPED_TRACE(c.name);
        const stdfs::path project = c.project;
        const stdfs::path sibling = c.sibling;
        failing_dbt();
        write(project / "kiv.yml", "projects:\n  - model_paths: [models]\n");
        write(project / "models/orders.sql", "select 1");
        write(project / "target/catalog.json",
              catalog_json({Node{"model.shop.orders", "orders", {Column{"status", "text"}}}}));
        write(sibling / "models/orders.sql", "select 2");
        working_dir_ = runner_.path(project);
        auto pty = run({{kOverwriteQuestion, "n"}, {kGenerateQuestion, "y"}, {kDirectoryQuestion, ""}});
        EXPECT_EQ(status_, 0) << pty->text();
        EXPECT_TRUE(contains(pty->stdout_text(), "\nℹ️ 找到 1 SQL 模型文件要处理.\n"))
            << pty->stdout_text();
        EXPECT_TRUE(pty->stdout_text().ends_with("\n🎉 成功生成 1 个语义模型 YAML 文件.\n")) << pty->stdout_text();
        EXPECT_TRUE(contains(read(project / "models/orders.yml"), "name: orders\n"));
        EXPECT_EQ(read(project / ".dbtignore"), "models/orders.yml\n");
        EXPECT_FALSE(exists(sibling / "models/orders.yml"));
        EXPECT_EQ(stdfs::directory_iterator(runner_.path(sibling))->path().filename(), "models");
        stdfs::remove_all(runner_.path(project));
        stdfs::remove_all(runner_.path(sibling));
    }
}

// ---- a project file that cannot be written ----

struct UnwritableCase {
    const char* name;
    std::vector<std::string> args;
    std::string file;  // written first, with file_mode; none when empty
    stdfs::perms file_mode;
    stdfs::perms project_mode;
    std::string shown;  // the project file's path as init names it
    std::string reason;
};

// Without a kiv.yml: told before the first question, not after the data
// source was registered; run as a user to whom permissions apply.
TEST_F(InitCommand, AProjectFileThatCannotBeWrittenEndsInitBeforeAnyQuestion) {
    for (const UnwritableCase& c : {
             UnwritableCase{"destination is a file",
                            {"--destination-path", "taken"},
                            "taken",
                            stdfs::perms(0644),
                            stdfs::perms::all,
                            "taken/kiv.yml",
                            "Not a directory (os error 20)"},
             UnwritableCase{"read-only project directory",
                            {},
                            "",
                            stdfs::perms::none,
                            stdfs::perms(0555),
                            shown("kiv.yml"),
                            "Permission denied (os error 13)"},
         }) {
        SCOPED_TRACE(c.name);
        server_->clear_requests();
        shop_project();
        if (!c.file.empty()) {
            write(c.file, "kept\n");
            stdfs::permissions(runner_.path(c.file), c.file_mode);
        }
        open_to_all_users();
        stdfs::permissions(runner_.project(), c.project_mode);
        const auto seen = test_support::run_unprivileged([&] {
            auto pty = run({}, c.args);
            return "status " + std::to_string(status_) + "\n" + pty->stdout_text() + "---\n" + pty->screen().text();
        });
        stdfs::permissions(runner_.project(), stdfs::perms::all);
        if (!seen) GTEST_SKIP() << "cannot drop privileges";
        EXPECT_EQ(*seen, "status 1\n" + kBanner + kCredentialsFound + "---\n❌ 无法写入 kiv.yml (路径: " + c.shown +
                             "): " + c.reason);
        EXPECT_EQ(request_paths(), std::vector<std::string>{"POST /api/v1/api_keys/validate"});
        if (!c.file.empty()) {
            EXPECT_EQ(read(c.file), "kept\n");
        }
        EXPECT_FALSE(exists("dbt_calls"));
        stdfs::remove_all(runner_.path(c.file.empty() ? "kiv.yml" : c.file));
    }
}

struct ReadOnlyFileCase {
    const char* name;
    Dialogue dialogue;
    int status;
    std::string out;            // standard output
    std::string screen_end;     // the terminal's last two lines
    const char* next_question;  // the question that must not come
};

// A kiv.yml that cannot be written is no reason to refuse keeping it: init
// checks it only where it would write it, before the questions of that step;
// run as a user to whom permissions apply.
TEST_F(InitCommand, AReadOnlyProjectFileIsCheckedOnlyWhereInitWouldWriteIt) {
    const std::string kept = "projects:\n  - data_source_name: shop\n    model_paths: [models]\n";
    const std::string overwrite = "? 一个 kiv.yml 文件已经存在于 " + shown("kiv.yml") + ". 你想覆盖它吗？ ";
    const std::string generate = "? " + std::string(kGenerateQuestion) + " ";
    const std::string refusal = "❌ 无法写入 kiv.yml (路径: " + shown("kiv.yml") + "): Permission denied (os error 13)";
    for (const ReadOnlyFileCase& c : {
             ReadOnlyFileCase{"replaced",
                              {{kOverwriteQuestion, "y"}},
                              1,
                              kBanner + kCredentialsFound,
                              overwrite + "Yes\n" + refusal,
                              kKindQuestion},
             ReadOnlyFileCase{"kept, generation wanted",
                              {{kOverwriteQuestion, "n"}, {kGenerateQuestion, "y"}},
                              1,
                              kept_start(),
                              generate + "Yes\n" + refusal,
                              kDirectoryQuestion},
             ReadOnlyFileCase{"kept, generation declined",
                              {{kOverwriteQuestion, "n"}, {kGenerateQuestion, "n"}},
                              0,
                              kept_start(),
                              overwrite + "No\n" + generate + "No",
                              kDirectoryQuestion},
         }) {
        SCOPED_TRACE(c.name);
        server_->clear_requests();
        shop_project();
        stdfs::remove_all(runner_.path("kiv.yml"));
        write("kiv.yml", kept);
        stdfs::permissions(runner_.path("kiv.yml"), stdfs::perms(0444));
        open_to_all_users();
        const auto seen = test_support::run_unprivileged([&] {
            auto pty = run(c.dialogue);
            const std::string screen = pty->screen().text();
            const std::size_t last_two = screen.rfind('\n', screen.rfind('\n') - 1);
            return "status " + std::to_string(status_) + "\n" + pty->stdout_text() + "---\n" +
                   screen.substr(last_two + 1) + (contains(screen, c.next_question) ? "\nasked on" : "");
        });
        if (!seen) GTEST_SKIP() << "cannot drop privileges";
        EXPECT_EQ(*seen, "status " + std::to_string(c.status) + "\n" + c.out + "---\n" + c.screen_end);
        EXPECT_EQ(read("kiv.yml"), kept);
        EXPECT_EQ(request_paths(), std::vector<std::string>{"POST /api/v1/api_keys/validate"});
        EXPECT_FALSE(exists("dbt_calls"));
    }
}

// A kiv.yml that is no file (a folder, a FIFO) cannot be replaced by one:
// told once the user chose to replace it, before anything is registered. The
// FIFO is never opened, so nothing waits for a writer.
TEST_F(InitCommand, AProjectFileThatIsNoRegularFileIsRefusedBeforeAnythingIsRegistered) {
    const std::string overwrite = "? 一个 kiv.yml 文件已经存在于 " + shown("kiv.yml") + ". 你想覆盖它吗？ ";
    struct Case {
        const char* name;
        bool folder;  // else a FIFO
        std::string reason;
    };
    for (const Case& c :
         {Case{"folder", true, "Is a directory (os error 21)"}, Case{"FIFO", false, "not a regular file"}}) {
        SCOPED_TRACE(c.name);
        server_->clear_requests();
        if (c.folder) {
            stdfs::create_directory(runner_.path("kiv.yml"));
        } else {
            ASSERT_EQ(::mkfifo(runner_.path("kiv.yml").c_str(), 0644), 0);
        }
        auto pty = run({{kOverwriteQuestion, "y"}});
        const std::string screen = pty->screen().text();
        EXPECT_EQ(status_, 1) << pty->text();
        EXPECT_EQ(pty->stdout_text(), kBanner + kCredentialsFound);
        const std::size_t last_two = screen.rfind('\n', screen.rfind('\n') - 1);
        EXPECT_EQ(screen.substr(last_two + 1),
                  overwrite + "Yes\n❌ 无法写入 kiv.yml (路径: " + shown("kiv.yml") + "): " + c.reason);
        EXPECT_FALSE(contains(screen, kKindQuestion)) << screen;
        EXPECT_EQ(request_paths(), std::vector<std::string>{"POST /api/v1/api_keys/validate"});
        // Nothing else in the project, and kiv.yml as it was.
        EXPECT_EQ(stdfs::directory_iterator(runner_.project())->path().filename(), "kiv.yml");
        EXPECT_EQ(std::distance(stdfs::directory_iterator(runner_.project()), stdfs::directory_iterator()), 1);
        const auto type = stdfs::symlink_status(runner_.path("kiv.yml")).type();
        EXPECT_EQ(type, c.folder ? stdfs::file_type::directory : stdfs::file_type::fifo);
        if (c.folder) {
            EXPECT_TRUE(stdfs::is_empty(runner_.path("kiv.yml")));
        }
        stdfs::remove(runner_.path("kiv.yml"));
    }
}

// A save that fails once the questions are answered says why: here the
// process may not write a byte to any file.
TEST_F(InitCommand, AFailedSaveOfTheProjectFileSaysWhy) {
    preamble_ = "trap '' XFSZ; ulimit -f 0";
    auto pty = run(mysql_data_source("n", "warehouse") + Dialogue{{"输入您的 dbt 模型路径（逗号分隔）:", ""}});
    EXPECT_EQ(status_, 1) << pty->text();
    EXPECT_TRUE(pty->screen().text().ends_with("\nFailed to write KivAI configuration to " + shown("kiv.yml") +
                                               ": File too large (os error 27)"))
        << pty->screen().text();
    EXPECT_EQ(stdfs::directory_iterator(runner_.project()), stdfs::directory_iterator());
}

}  // namespace

}  // namespace e2e_init_test
