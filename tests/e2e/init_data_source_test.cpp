// `kivi init` on a terminal, from the database kind to the project file: the
// connection questions, the one registration the service double receives and
// the values that reach kiv.yml. The screen shows the questions and standard
// error; standard output goes to a file.

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "support/ansi.hpp"
#include "support/kivi_runner.hpp"
#include "support/pty_driver.hpp"
#include "support/service_double.hpp"
#include "support/test_certificates.hpp"

namespace e2e_init_data_source_test {

namespace {

using kivi_test::KiviRunner;
using kivi_test::Reply;
using kivi_test::ServiceDouble;
using test_support::PtyKey;
using test_support::PtyOptions;
using test_support::PtyProcess;

constexpr const char* kValidate = "/api/v1/api_keys/validate";
constexpr const char* kDataSources = "/api/v1/data_sources";

const std::string kKindQuestion = "选择你的数据库类型:";
const std::string kConfirmQuestion = "确认连接详细信息并创建此数据源?";
const std::string kModelPathsQuestion = "输入您的 dbt 模型路径（逗号分隔）:";
const std::string kDirectoriesQuestion = "输入生成的语义模型 YAML 文件的目录（用逗号分隔，留空则与 SQL 文件并行存放）:";
const std::string kGenerateQuestion = "你想使用 `dbt docs generate` 并构建你的基础 yml 文件吗？";
const std::string kGroupsQuestion = "选择您想要为语义模型创建的 dbt 模型路径:";
const std::string kCanceled = "Operation was canceled by the user";

// Pieces of standard output.
const std::string kStart = "🚀 初始化 KivAI...\n\n✅ KivAI 凭据已找到并验证。\n";
const std::string kPostgresHeading = "设置 PostgreSQL 连接...\n";
const std::string kManualEntry =
    "\nℹ️ 没有创建 dbt-derived 项目上下文. 继续手动模型路径配置...\n";
const std::string kClosing = "\n✨ Kiv 初始化完成！✨\n\n";

// One question, what the user types and what the answered question shows.
struct Answer {
    std::string question;
    std::string typed;
    std::string shown;
};

Answer text(std::string question, std::string typed) { return {std::move(question), typed, typed}; }
// Enter alone: the default answer.
Answer enter(std::string question, std::string default_answer) {
    return {std::move(question), "", std::move(default_answer)};
}
Answer secret(std::string question, std::string typed) {
    const size_t length = typed.size();
    return {std::move(question), std::move(typed), std::string(length, '*')};
}

// The lines the screen keeps of answered questions (trailing blanks dropped,
// as on the screen), each but the last ended by a line break.
std::string answered(const std::vector<Answer>& answers) {
    std::string lines;
    for (const Answer& a : answers) {
        std::string line = "? " + a.question + " " + a.shown;
        line.erase(line.find_last_not_of(' ') + 1);
        lines += (lines.empty() ? "" : "\n") + line;
    }
    return lines;
}

const std::vector<Answer> kPostgresAnswers = {
    text("输入此数据源的唯一名称:", "pg"),        text("输入 PostgreSQL 主机:", "db.local"),
    enter("输入 PostgreSQL 端口:", "5432"),       text("输入 PostgreSQL 用户名:", "analyst"),
    secret("输入 PostgreSQL 密码:", "pg-s3cret"), text("输入默认 PostgreSQL 数据库名称:", "analytics"),
    text("输入默认 PostgreSQL 模式:", "public")};
const std::string kPostgresBody =
    R"({"name":"pg","type":"postgres","host":"db.local","port":5432,"username":"analyst","password":"pg-s3cret",)"
    R"("jump_host":null,"ssh_username":null,"ssh_private_key":null,"default_database":"analytics",)"
    R"("default_schema":"public"})";

// The end of a run without dbt groups: the model directories left at "models",
// the semantic-model directories left as offered, no generation.
const std::vector<Answer> kFinish = {
    enter(kModelPathsQuestion, "models"), enter(kDirectoriesQuestion, "models"), {kGenerateQuestion, "n", "No"}};

std::string project_file(const std::string& name, const std::optional<std::string>& schema, const std::string& database,
                         const std::string& paths = "      - models\n") {
    return "  - data_source_name: " + name + "\n" + (schema ? "    schema: " + *schema + "\n" : "") +
           "    database: " + database + "\n    model_paths:\n" + paths + "    semantic_model_paths:\n" + paths;
}

class InitDataSource : public testing::Test {
protected:
    void SetUp() override {
        auto started = ServiceDouble::start();
        ASSERT_TRUE(started) << started.error().outermost();
        server_ = std::move(*started);
        server_->answer(kValidate, Reply::json(200, R"({"valid":true})"));
        server_->answer(kDataSources, Reply::json(201, "{}"));
        runner_.write_file(runner_.home() / ".kivi/credentials.yml",
                           "url: '" + server_->base_url() + "'\napi_key: 'key-1'\n");
    }

    // kivi init in the project directory; `shell_after` runs after it on the
    // same terminal, and the run's status is kivi's.
    PtyProcess& start(const std::string& shell_after = "") {
        PtyOptions options;
        options.argv = {KIVI_BINARY, "init"};
        if (!shell_after.empty()) {
            options.argv = {"/bin/sh", "-c", "\"$0\" init; status=$?; " + shell_after + "; exit $status", KIVI_BINARY};
        }
        auto env = runner_.environment();
        env["TERM"] = "xterm";
        options.env = env;
        options.cwd = runner_.project();
        options.stdout_file = runner_.home() / "stdout.txt";
        options.columns = 200;  // the longest answered lines on one row
        pty_ = std::make_unique<PtyProcess>(options);
        return *pty_;
    }

    testing::AssertionResult answer(const std::string& question, const std::string& typed) {
        if (auto asked = pty_->wait_for(question); !asked) return asked;
        pty_->type(typed);
        pty_->press(PtyKey::Enter);
        return testing::AssertionSuccess();
    }
    testing::AssertionResult answer_all(const std::vector<Answer>& answers) {
        for (const Answer& a : answers) {
            if (auto done = answer(a.question, a.typed); !done) return done;
        }
        return testing::AssertionSuccess();
    }
    // Picks the kind by typing part of its name.
    testing::AssertionResult choose_kind(const std::string& filter) { return answer(kKindQuestion, filter); }

    int exit_code() {
        const auto status = pty_->wait_exit();
        EXPECT_TRUE(status.has_value()) << pty_->text();
        return status && status->exited ? status->code : -1;
    }
    std::string screen() const { return pty_->screen().text(); }
    std::string out() const { return pty_->stdout_text(); }
    std::string created_line() const {
        return "✅ Created kiv.yml at " + (runner_.project() / "kiv.yml").string() + "\n";
    }
    std::vector<std::string> registrations() const {
        std::vector<std::string> bodies;
        for (const auto& request : server_->requests()) {
            if (request.path == kDataSources) bodies.push_back(request.body);
        }
        return bodies;
    }

    KiviRunner runner_;
    std::unique_ptr<ServiceDouble> server_;
    std::unique_ptr<PtyProcess> pty_;
};

// ---- the seven kinds ----

struct KindCase {
    const char* name;
    std::string filter;           // typed at the kind choice
    std::vector<PtyKey> moves;    // pressed after the filter
    std::string kind;             // the entry chosen
    std::string heading;          // on standard output
    std::vector<Answer> answers;  // the name first
    std::string secret;           // must show up nowhere but in the request
    std::string body;             // of the registration
    std::string project_file;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class InitDataSourceKind : public InitDataSource, public testing::WithParamInterface<KindCase> {};

TEST_P(InitDataSourceKind, RegistersTheAnswersAndWritesTheProjectFile) {
    const KindCase& c = GetParam();
    runner_.write_file("key.json", R"({"type": "service_account", "private_key": "-----KEY\nb64-s3cret-----"})");
    PtyProcess& pty = start();
    ASSERT_TRUE(pty.wait_for(kKindQuestion));
    pty.type(c.filter);
    for (PtyKey key : c.moves) pty.press(key);
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(answer_all(c.answers));
    ASSERT_TRUE(answer(kConfirmQuestion, ""));
    ASSERT_TRUE(answer_all(kFinish));
    EXPECT_EQ(exit_code(), 0);

    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].path, kDataSources);
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer key-1");
    EXPECT_EQ(requests[1].body, c.body);

    const std::string& name = c.answers[0].shown;
    EXPECT_EQ(out(), kStart + c.heading + kManualEntry + created_line() + kClosing);
    EXPECT_NE(pty.text().find("正在向 KivAI API 发送凭据 '" + name + "'..."), std::string::npos);
    EXPECT_EQ(screen(), "? " + kKindQuestion + " " + c.kind + "\n" + answered(c.answers) + "\n\n? " + kConfirmQuestion +
                            " Yes\n  ✅ 数据源 '" + name + "' 创建成功！\n" + answered(kFinish));
    EXPECT_EQ(runner_.read_file("kiv.yml"), "projects:\n" + c.project_file);
    for (const std::string& seen : {pty.output(), out(), runner_.read_file("kiv.yml")}) {
        EXPECT_EQ(seen.find(c.secret), std::string::npos) << seen;
    }
}

const std::vector<KindCase> kKinds = {
    KindCase{"BigQuery",
             "big",
             {},
             "BigQuery",
             "设置 BigQuery 连接...\n",
             {text("输入此数据源的唯一名称:", "bq"), text("输入默认 Google Cloud 项目 ID:", "acme-123"),
              text("输入默认 BigQuery 数据集 ID:", "sales"), text("输入您的凭据 JSON 文件的路径:", "key.json")},
             "b64-s3cret",
             R"({"name":"bq","type":"bigquery","credentials_json":{"type":"service_account",)"
             R"("private_key":"-----KEY\nb64-s3cret-----"},"default_project_id":"acme-123",)"
             R"("default_dataset_id":"sales"})",
             project_file("bq", "sales", "acme-123")},
    KindCase{"Databricks",
             "data",
             {},
             "Databricks",
             "设置 Databricks 连接...\n",
             {text("输入此数据源的唯一名称:", "dbx"), text("输入 Databricks 主机:", "dbc-1.example.com"),
              secret("输入 Databricks API 密钥 (Personal Access Token):", "dapi-t0ken"),
              text("输入 Databricks SQL Warehouse HTTP 路径:", "/sql/1.0/warehouses/abc123"),
              text("输入默认 Databricks 目录:", "main"), text("输入默认 Databricks 模式:", "gold")},
             "dapi-t0ken",
             R"({"name":"dbx","type":"databricks","host":"dbc-1.example.com","api_key":"dapi-t0ken",)"
             R"("warehouse_id":"/sql/1.0/warehouses/abc123","default_catalog":"main","default_schema":"gold"})",
             project_file("dbx", "gold", "main")},
    KindCase{"MySql",
             "my",
             {},
             "MySQL/MariaDB",
             "设置 MySQL/MariaDB 连接...\n",
             {text("输入此数据源的唯一名称:", "shop_db"), text("输入 MySQL/MariaDB 主机:", "mysql.local"),
              text("输入 MySQL/MariaDB 端口:", "+3307"), text("输入 MySQL/MariaDB 用户名:", "root"),
              secret("输入 MySQL/MariaDB 密码:", "my s3cret"), text("输入默认 MySQL/MariaDB 数据库名称:", "shop")},
             "my s3cret",
             R"({"name":"shop_db","type":"mysql","host":"mysql.local","port":3307,"username":"root",)"
             R"("password":"my s3cret","jump_host":null,"ssh_username":null,"ssh_private_key":null,)"
             R"("default_database":"shop"})",
             project_file("shop_db", std::nullopt, "shop")},
    KindCase{"Postgres",
             "Post",
             {},
             "Postgres",
             kPostgresHeading,
             kPostgresAnswers,
             "pg-s3cret",
             kPostgresBody,
             project_file("pg", "public", "analytics")},
    KindCase{"Redshift",
             "",
             {PtyKey::Down, PtyKey::Down, PtyKey::Down, PtyKey::Down},
             "Redshift",
             "\n设置 Redshift 连接...\n",
             {text("Enter a unique name for this data source:", "rs-main"),
              text("输入 Redshift 主机:", "rs.example.com"), text("输入 Redshift 端口:", "05439"),
              text("输入 Redshift 用户名:", "etl"), secret("输入 Redshift 密码:", "rs-s3cret"),
              text("输入默认 Redshift 数据库:", "dev"), text("输入默认 Redshift 模式:", "mart")},
             "rs-s3cret",
             R"({"name":"rs-main","type":"redshift","host":"rs.example.com","port":5439,"username":"etl",)"
             R"("password":"rs-s3cret","default_database":"dev","default_schema":"mart"})",
             project_file("rs-main", "mart", "dev")},
    KindCase{"SqlServer",
             "serv",
             {},
             "SQL Server",
             "设置 SQL Server 连接...\n",
             {text("输入此数据源的唯一名称:", "mssql"), text("输入 SQL Server 主机:", "sql.example.com"),
              enter("输入 SQL Server 端口:", "1433"), text("输入 SQL Server 用户名:", "sa"),
              secret("输入 SQL Server 密码:", "sa-s3cret"), text("输入默认 SQL Server 数据库名称:", "erp"),
              text("输入默认 SQL Server 模式:", "dbo")},
             "sa-s3cret",
             R"({"name":"mssql","type":"sqlserver","host":"sql.example.com","port":1433,"username":"sa",)"
             R"("password":"sa-s3cret","jump_host":null,"ssh_username":null,"ssh_private_key":null,)"
             R"("default_database":"erp","default_schema":"dbo"})",
             project_file("mssql", "dbo", "erp")},
    // Up from the first entry wraps to the last. The role keeps its blanks.
    KindCase{"Snowflake",
             "",
             {PtyKey::Up},
             "Snowflake",
             "设置 Snowflake 连接...\n",
             {text("输入此数据源的唯一名称:", "snow"), text("输入 Snowflake 账户标识:", "xy12345.us-east-1"),
              text("输入 Snowflake 仓库名称:", "COMPUTE_WH"), text("输入 Snowflake 用户名:", "loader"),
              secret("输入 Snowflake 密码:", "sf-s3cret"), text("输入 Snowflake 角色 (可选):", " analyst "),
              text("输入默认 Snowflake 数据库名称:", "RAW"), text("输入默认 Snowflake 模式:", "PUBLIC")},
             "sf-s3cret",
             R"({"name":"snow","type":"snowflake","account_id":"xy12345.us-east-1","warehouse_id":"COMPUTE_WH",)"
             R"("username":"loader","password":"sf-s3cret","role":" analyst ","default_database":"RAW",)"
             R"("default_schema":"PUBLIC"})",
             project_file("snow", "PUBLIC", "RAW")}};

INSTANTIATE_TEST_SUITE_P(Kinds, InitDataSourceKind, testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- declined, refused, failed, corrected and cancelled ----

TEST_F(InitDataSource, NoAtTheConfirmationSendsNothingAndStillWritesTheProjectFile) {
    runner_.enable_color();
    start();
    ASSERT_TRUE(choose_kind("Post"));
    ASSERT_TRUE(answer_all(kPostgresAnswers));
    ASSERT_TRUE(answer(kConfirmQuestion, "n"));
    ASSERT_TRUE(answer_all(kFinish));
    EXPECT_EQ(exit_code(), 0);

    EXPECT_EQ(registrations(), std::vector<std::string>{});
    const std::string skip = "ℹ️ 跳过 Kivi Cloud 中的数据源创建.";
    EXPECT_EQ(test_support::strip_ansi(out()),
              kStart + kPostgresHeading + skip + "\n" + kManualEntry + created_line() + kClosing);
    EXPECT_NE(out().find("\x1b[33m" + skip + "\x1b[0m\n"), std::string::npos) << out();
    EXPECT_EQ(screen(), "? " + kKindQuestion + " Postgres\n" + answered(kPostgresAnswers) + "\n\n? " +
                            kConfirmQuestion + " No\n" + answered(kFinish));
    EXPECT_EQ(runner_.read_file("kiv.yml"), "projects:\n" + project_file("pg", "public", "analytics"));
}

struct RefusalCase {
    const char* name;
    Reply reply;
    std::string error;  // as the client words it
    std::string hint;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class InitDataSourceRefused : public InitDataSource, public testing::WithParamInterface<RefusalCase> {};

TEST_P(InitDataSourceRefused, ReportsTheFailureAndWritesNoProjectFile) {
    const RefusalCase& c = GetParam();
    server_->answer(kDataSources, c.reply);
    PtyProcess& pty = start();
    ASSERT_TRUE(choose_kind("Post"));
    ASSERT_TRUE(answer_all(kPostgresAnswers));
    ASSERT_TRUE(answer(kConfirmQuestion, "y"));
    EXPECT_EQ(exit_code(), 1);

    EXPECT_EQ(registrations(), std::vector<std::string>{kPostgresBody});
    EXPECT_EQ(out(), kStart + kPostgresHeading + "\n错误: " + c.error + "\n" + c.hint + "\n");
    EXPECT_EQ(screen(), "? " + kKindQuestion + " Postgres\n" + answered(kPostgresAnswers) + "\n\n? " +
                            kConfirmQuestion + " Yes\n  ❌ 创建数据源 'pg' 失败\n" +
                            "Failed to create data source: " + c.error);
    EXPECT_FALSE(runner_.exists("kiv.yml"));
    EXPECT_EQ(pty.output().find("pg-s3cret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, InitDataSourceRefused,
    testing::Values(RefusalCase{"AlreadyExists", Reply::json(409, R"({"error":"Data source already exists"})"),
                                R"(POST /api/v1/data_sources failed: {"error":"Data source already exists"})",
                                "ℹ️ 此名称的数据源已存在于 KivAI 中。"},
                    // An answer that echoes the password does not bring it onto the screen.
                    RefusalCase{"OtherError", Reply::text(400, "login pg-s3cret refused", "text/plain"),
                                "POST /api/v1/data_sources failed: login ******** refused",
                                "请检查您的凭据和网络连接，然后重试。"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InitDataSource, TheAlreadyExistsHintReadsTheAnswerBeforeItIsMasked) {
    // A one-letter password is not looked for; a common word is masked in
    // the message, and the hint still sees what the service said.
    const std::string body = R"({"error":"Data source already exists"})";
    server_->answer(kDataSources, Reply::json(409, body));
    struct Case {
        std::string password;
        std::string shown;  // the answer as the message shows it
    };
    for (const Case& c : {Case{"e", body}, Case{"source", R"({"error":"Data ******** already exists"})"}}) {
        SCOPED_TRACE(c.password);
        std::vector<Answer> answers = kPostgresAnswers;
        answers[4] = secret("输入 PostgreSQL 密码:", c.password);
        start();
        ASSERT_TRUE(choose_kind("Post"));
        ASSERT_TRUE(answer_all(answers));
        ASSERT_TRUE(answer(kConfirmQuestion, "y"));
        EXPECT_EQ(exit_code(), 1);

        const std::string error = "POST /api/v1/data_sources failed: " + c.shown;
        EXPECT_EQ(out(), kStart + kPostgresHeading + "\n错误: " + error +
                             "\nℹ️ 此名称的数据源已存在于 KivAI 中。\n");
        EXPECT_EQ(screen(), "? " + kKindQuestion + " Postgres\n" + answered(answers) + "\n\n? " + kConfirmQuestion +
                                " Yes\n  ❌ 创建数据源 'pg' 失败\n" + "Failed to create data source: " + error);
        EXPECT_FALSE(runner_.exists("kiv.yml"));
    }
}

// ---- what the service echoes, and where it sends the registration ----

// Every secret of these runs holds this mark: no piece of one may show.
const std::string kMark = "Zq9";
// Typed at the password or token question: a quote, a backslash and
// characters beyond ASCII, so that each escaped form of it is met.
const std::string kEchoedSecret = "Zq9p\xC3\xA4\"ss\\w\xC3\xB6rd\xF0\x9F\x98\x80Zq9";
const std::string kEchoedApiKey = "k\xC3\xA9y-\"Zq9\\1";
// A key file every string of which is a secret.
const std::string kEchoedKeyFile =
    R"({"type": "service_account-Zq9", "project_id": "acme-Zq9", "private_key_id": "1d2e-Zq9",)"
    R"( "private_key": "-----BEGIN PRIVATE KEY-----\nMIIEvZq9+/AB==\n-----END PRIVATE KEY-----\n",)"
    R"( "client_email": "loader-Zq9@acme.iam.example.com", "client_id": "1234Zq9",)"
    R"( "token_uri": "https://oauth2.example.com/token?Zq9", "note": "p\u00e4\"ss\\w\u00f6rd\ud83d\ude00Zq9"})";

class InitDataSourceEcho : public InitDataSource,
                           public testing::WithParamInterface<std::tuple<KindCase, Reply::Echo>> {};

TEST_P(InitDataSourceEcho, NoSecretOfTheRequestReachesTheScreen) {
    const auto& [c, shape] = GetParam();
    runner_.write_file(runner_.home() / ".kivi/credentials.yml",
                       "url: '" + server_->base_url() + "'\napi_key: '" + kEchoedApiKey + "'\n");
    runner_.write_file("key.json", kEchoedKeyFile);
    server_->answer(kDataSources, [shape](const kivi_test::RecordedRequest& r) { return Reply::echo(r, shape); });
    std::vector<Answer> answers = c.answers;
    for (Answer& a : answers) {
        if (a.typed == c.secret) a.typed = kEchoedSecret;
    }
    PtyProcess& pty = start();
    ASSERT_TRUE(pty.wait_for(kKindQuestion));
    pty.type(c.filter);
    for (PtyKey key : c.moves) pty.press(key);
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(answer_all(answers));
    ASSERT_TRUE(answer(kConfirmQuestion, ""));
    EXPECT_EQ(exit_code(), 1);

    const auto bodies = registrations();
    ASSERT_EQ(bodies.size(), 1u);
    // As typed, or as the key file holds it.
    const std::string sent = c.kind == "BigQuery" ? R"("note":"pä\"ss\\wörd😀Zq9")" : R"("Zq9pä\"ss\\wörd😀Zq9")";
    EXPECT_NE(bodies[0].find(sent), std::string::npos) << bodies[0];
    const std::string reported = "\n错误: POST /api/v1/data_sources failed: ";
    EXPECT_NE(out().find(reported), std::string::npos) << out();
    EXPECT_NE(out().find("********"), std::string::npos) << out();
    EXPECT_NE(screen().find("Failed to create data source: POST /api/v1/data_sources failed: "), std::string::npos);
    for (const std::string& seen : {pty.output(), out()}) {
        EXPECT_EQ(seen.find(kMark), std::string::npos) << seen;
    }
    EXPECT_FALSE(runner_.exists("kiv.yml"));
}

std::string echo_case_name(const testing::TestParamInfo<std::tuple<KindCase, Reply::Echo>>& info) {
    static const char* const shapes[] = {"Raw", "JsonString", "Validation"};
    return std::string(std::get<0>(info.param).name) + shapes[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Kinds, InitDataSourceEcho,
                         testing::Combine(testing::ValuesIn(kKinds),
                                          testing::Values(Reply::Echo::raw, Reply::Echo::json_string,
                                                          Reply::Echo::validation)),
                         echo_case_name);

struct RedirectCase {
    const char* name;
    ServiceDouble::Scheme scheme;  // of the service the credentials name
};

void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }

class InitDataSourceRedirect : public InitDataSource, public testing::WithParamInterface<RedirectCase> {};

TEST_P(InitDataSourceRedirect, TheRegistrationIsNotSentToAnotherService) {
    // The service of the credentials redirects the registration to the
    // fixture's double, which must hear nothing of it.
    auto started = ServiceDouble::start({.scheme = GetParam().scheme});
    ASSERT_TRUE(started) << started.error().outermost();
    const std::unique_ptr<ServiceDouble> origin = std::move(*started);
    const std::string target = server_->base_url() + kDataSources;
    origin->answer(kValidate, Reply::json(200, R"({"valid":true})"));
    origin->answer(kDataSources, Reply::redirect(target, 307));
    runner_.set_env("SSL_CERT_FILE", kivi_test::test_certificates()->ca_file.string());
    runner_.write_file(runner_.home() / ".kivi/credentials.yml",
                       "url: '" + origin->base_url() + "'\napi_key: 'key-1'\n");
    PtyProcess& pty = start();
    ASSERT_TRUE(choose_kind("Post"));
    ASSERT_TRUE(answer_all(kPostgresAnswers));
    ASSERT_TRUE(answer(kConfirmQuestion, ""));
    EXPECT_EQ(exit_code(), 1);

    EXPECT_TRUE(server_->requests().empty());
    ASSERT_EQ(origin->requests().size(), 2u);
    EXPECT_EQ(origin->requests()[1].body, kPostgresBody);
    const std::string error =
        "POST /api/v1/data_sources failed: redirect to another origin refused for url (" + target + ")";
    EXPECT_EQ(out(), kStart + kPostgresHeading + "\n错误: " + error + "\n请检查您的凭据和网络连接，然后重试。\n");
    EXPECT_EQ(screen(), "? " + kKindQuestion + " Postgres\n" + answered(kPostgresAnswers) + "\n\n? " +
                            kConfirmQuestion + " Yes\n  ❌ 创建数据源 'pg' 失败\n" +
                            "Failed to create data source: " + error);
    EXPECT_FALSE(runner_.exists("kiv.yml"));
    EXPECT_EQ(pty.output().find("pg-s3cret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Services, InitDataSourceRedirect,
                         testing::Values(RedirectCase{"AnotherPort", ServiceDouble::Scheme::http},
                                         RedirectCase{"HttpsToHttp", ServiceDouble::Scheme::https}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InitDataSource, BigQueryKeyFileThatIsNotJsonEndsBeforeTheConfirmation) {
    runner_.write_file("key.json", "private_key = abc\n");
    PtyProcess& pty = start();
    ASSERT_TRUE(choose_kind("big"));
    const std::vector<Answer> answers = {
        text("输入此数据源的唯一名称:", "bq"), text("输入默认 Google Cloud 项目 ID:", "acme"),
        text("输入默认 BigQuery 数据集 ID:", "sales"), text("输入您的凭据 JSON 文件的路径:", "key.json")};
    ASSERT_TRUE(answer_all(answers));
    EXPECT_EQ(exit_code(), 1);

    EXPECT_EQ(registrations(), std::vector<std::string>{});
    EXPECT_EQ(out(), kStart + "设置 BigQuery 连接...\n");
    EXPECT_EQ(screen(), "? " + kKindQuestion + " BigQuery\n" + answered(answers) +
                            "\n无效的 JSON 在凭据文件 'key.json': expected value at line 1 column 1");
    EXPECT_EQ(pty.text().find(kConfirmQuestion), std::string::npos);
    EXPECT_FALSE(runner_.exists("kiv.yml"));
}

TEST_F(InitDataSource, RejectedAnswersAreAskedAgain) {
    PtyProcess& pty = start();
    ASSERT_TRUE(choose_kind("Post"));
    // Each answer is refused with its message, cleared and typed again.
    struct Retry {
        std::string question;
        std::string refused;
        std::string message;
        std::string accepted;
    };
    const std::vector<Retry> retries = {
        {"输入此数据源的唯一名称:", "", "名称不能为空", ""},
        {"", "my pg", "名称必须仅包含字母数字字符、破折号 (-) 或下划线 (_)", "pg"},
        {"输入 PostgreSQL 主机:", "   ", "输入 PostgreSQL 主机 不能为空", "db.local"},
        {"输入 PostgreSQL 端口:", "65536", "端口必须是 1 到 65535 之间的有效数字", "+6543"},
        {"输入 PostgreSQL 用户名:", "", "输入 PostgreSQL 用户名 不能为空", "analyst"},
        {"输入 PostgreSQL 密码:", " ", "密码不能为空", "pg-s3cret"},
    };
    for (const Retry& r : retries) {
        if (!r.question.empty()) {
            ASSERT_TRUE(pty.wait_for(r.question));
        }
        pty.type(r.refused);
        pty.press(PtyKey::Enter);
        ASSERT_TRUE(pty.wait_for("✗ " + r.message));
        for (size_t i = 0; i < r.refused.size(); ++i) pty.press(PtyKey::Backspace);
        if (r.accepted.empty()) continue;
        pty.type(r.accepted);
        pty.press(PtyKey::Enter);
    }
    ASSERT_TRUE(answer_all({kPostgresAnswers[5], kPostgresAnswers[6]}));
    ASSERT_TRUE(answer(kConfirmQuestion, ""));
    ASSERT_TRUE(answer_all(kFinish));
    EXPECT_EQ(exit_code(), 0);

    std::string body = kPostgresBody;
    body.replace(body.find("5432"), 4, "6543");
    EXPECT_EQ(registrations(), std::vector<std::string>{body});
    std::vector<Answer> shown = kPostgresAnswers;
    shown[2] = text("输入 PostgreSQL 端口:", "+6543");
    EXPECT_EQ(screen(), "? " + kKindQuestion + " Postgres\n" + answered(shown) + "\n\n? " + kConfirmQuestion +
                            " Yes\n  ✅ 数据源 'pg' 创建成功！\n" + answered(kFinish));
}

struct EscapeCase {
    const char* name;
    std::string kind_filter;      // none: Esc at the kind choice
    std::vector<Answer> answers;  // before the cancelled question
    std::string cancelled;        // the question left with Esc
    std::string out;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class InitDataSourceEscape : public InitDataSource, public testing::WithParamInterface<EscapeCase> {};

TEST_P(InitDataSourceEscape, SendsNothingAndRestoresTheTerminal) {
    const EscapeCase& c = GetParam();
    // A shell shows the terminal's mode once kivi has ended.
    PtyProcess& pty = start("stty -a >&2");
    if (c.kind_filter.empty()) {
        ASSERT_TRUE(pty.wait_for(kKindQuestion));
        // All seven kinds at once, in byte order of their names.
        ASSERT_TRUE(pty.wait_for_screen("? " + kKindQuestion +
                                        "\n> BigQuery\n  Databricks\n  MySQL/MariaDB\n  Postgres\n  Redshift\n"
                                        "  SQL Server\n  Snowflake\n"));
    } else {
        ASSERT_TRUE(choose_kind(c.kind_filter));
        ASSERT_TRUE(answer_all(c.answers));
        ASSERT_TRUE(pty.wait_for(c.cancelled));
    }
    pty.press(PtyKey::Escape);
    ASSERT_TRUE(pty.wait_for("? " + c.cancelled + " <canceled>\n" + kCanceled + "\n"));
    ASSERT_TRUE(pty.wait_for("isig icanon iexten echo "));
    EXPECT_EQ(exit_code(), 1);

    EXPECT_EQ(registrations(), std::vector<std::string>{});
    EXPECT_EQ(out(), c.out);
    EXPECT_FALSE(runner_.exists("kiv.yml"));
}

INSTANTIATE_TEST_SUITE_P(Questions, InitDataSourceEscape,
                         testing::Values(EscapeCase{"KindChoice", "", {}, kKindQuestion, kStart},
                                         EscapeCase{"Password",
                                                    "Post",
                                                    {kPostgresAnswers.begin(), kPostgresAnswers.begin() + 4},
                                                    "输入 PostgreSQL 密码:",
                                                    kStart + kPostgresHeading},
                                         EscapeCase{"Confirmation", "Post", kPostgresAnswers, kConfirmQuestion,
                                                    kStart + kPostgresHeading}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- dbt groups ----

// Project-wide settings directly under `models` are no group.
constexpr std::string_view kDbtProject =
    "name: shop\n"
    "models:\n"
    "  +materialized: view\n"
    "  +copy_grants: true\n"
    "  +tags: [nightly]\n"
    "  shop:\n"
    "    staging:\n"
    "      +schema: stg\n"
    "    marts:\n"
    "      +database: raw\n";

const std::string kDbtStart =
    kStart + "\nℹ️  dbt_project.yml 已找到 (shop). 将使用设置作为默认值。\n\n" + kPostgresHeading +
    "\n\nℹ️ 在 dbt_project.yml 中找到潜在的模型配置（加上一个 '自定义' 选项）:\n\n";

struct GroupsCase {
    const char* name;
    std::string filter;        // typed in the list
    std::vector<PtyKey> keys;  // pressed after it, before Enter
    std::string picked;        // as the answered question shows it
    std::vector<Answer> then;  // the questions up to the generation question
    std::string out;           // after kDbtStart
    std::string project_file;
};

void PrintTo(const GroupsCase& c, std::ostream* os) { *os << c.name; }

class InitDbtGroups : public InitDataSource, public testing::WithParamInterface<GroupsCase> {};

TEST_P(InitDbtGroups, OfferedGroupsBecomeTheProjectContexts) {
    const GroupsCase& c = GetParam();
    runner_.write_file("dbt_project.yml", kDbtProject);
    std::filesystem::create_directories(runner_.path("models/staging"));
    std::filesystem::create_directories(runner_.path("models/marts"));
    PtyProcess& pty = start();
    ASSERT_TRUE(choose_kind("Post"));
    // Enter takes the dbt project's name.
    std::vector<Answer> answers = kPostgresAnswers;
    answers[0] = enter("输入此数据源的唯一名称:", "shop");
    ASSERT_TRUE(
        pty.wait_for_screen("? 输入此数据源的唯一名称: [shop]\n"
                            "仅允许字母数字字符、破折号 (-) 和下划线 (_). 按回车键使用默认值 (shop)."));
    ASSERT_TRUE(answer_all(answers));
    ASSERT_TRUE(answer(kConfirmQuestion, ""));
    ASSERT_TRUE(pty.wait_for(kGroupsQuestion));
    // clang-format off
    ASSERT_TRUE(pty.wait_for_screen(
        "? " + kGroupsQuestion + "\n"
        "> [ ] shop (schema: public, db: analytics, paths: [models])\n"
        "  [ ] shop.marts (schema: public, db: raw, paths: [models/marts])\n"
        "  [ ] shop.staging (schema: stg, db: analytics, paths: [models/staging])\n"
        "  [ ] 自定义手动配置\n"
        "使用空格选择, 按回车确认. '自定义手动配置' 绕过 dbt-derived 上下文进行手动路径输入."));
    // clang-format on
    pty.type(c.filter);
    for (PtyKey key : c.keys) pty.press(key);
    pty.press(PtyKey::Enter);
    std::vector<Answer> then = c.then;
    then.push_back({kGenerateQuestion, "n", "No"});
    ASSERT_TRUE(answer_all(then));
    EXPECT_EQ(exit_code(), 0);

    std::string body = kPostgresBody;
    body.replace(body.find(R"("pg")"), 4, R"("shop")");
    EXPECT_EQ(registrations(), std::vector<std::string>{body});
    EXPECT_EQ(out(), kDbtStart + c.out + created_line() + kClosing);
    EXPECT_EQ(runner_.read_file("kiv.yml"), "projects:\n" + c.project_file);
    EXPECT_EQ(screen(), "? " + kKindQuestion + " Postgres\n" + answered(answers) + "\n\n? " + kConfirmQuestion +
                            " Yes\n  ✅ 数据源 'shop' 创建成功！\n? " + kGroupsQuestion + c.picked + "\n" +
                            answered(then));
}

const std::string kMarts = project_file("shop", "public", "raw", "      - models/marts\n");
const std::string kStaging = project_file("shop", "stg", "analytics", "      - models/staging\n");

INSTANTIATE_TEST_SUITE_P(
    Picks, InitDbtGroups,
    testing::Values(GroupsCase{"TwoPicked",
                               "",
                               {PtyKey::Down, PtyKey::Space, PtyKey::Down, PtyKey::Space},
                               " shop.marts (schema: public, db: raw, paths: [models/marts]), "
                               "shop.staging (schema: stg, db: analytics, paths: [models/staging])",
                               {enter(kDirectoriesQuestion, "models/marts")},
                               "",
                               kMarts + kStaging},
                    GroupsCase{"PickedAfterFiltering",
                               "stag",
                               {PtyKey::Space},
                               " shop.staging (schema: stg, db: analytics, paths: [models/staging])",
                               {enter(kDirectoriesQuestion, "models/staging")},
                               "",
                               kStaging},
                    GroupsCase{
                        "ManualOptionWins",
                        "",
                        {PtyKey::Space, PtyKey::Up, PtyKey::Space},
                        " shop (schema: public, db: analytics, paths: [models]), 自定义手动配置",
                        {text(kModelPathsQuestion, "models/staging"), enter(kDirectoriesQuestion, "models/staging")},
                        "自定义手动配置已选择. 继续手动模型路径配置...\n" + kManualEntry,
                        project_file("shop", "public", "analytics", "      - models/staging\n")},
                    GroupsCase{"NonePicked",
                               "",
                               {},
                               "",
                               {enter(kModelPathsQuestion, "models"), enter(kDirectoriesQuestion, "models")},
                               "没有选择 dbt 配置. 继续手动模型路径配置...\n" + kManualEntry,
                               project_file("shop", "public", "analytics")}),
    [](const auto& info) { return std::string(info.param.name); });

// Beside the project's own groups, dbt_project.yml configures an installed
// package and a single model: neither is a folder of the project, so neither
// is offered, nor is a group whose folder is missing.
TEST_F(InitDataSource, OnlyTheProjectsOwnFoldersAreOffered) {
    runner_.write_file("dbt_project.yml",
                       "name: hub\n"
                       "models:\n"
                       "  livequery_models:\n"
                       "    deploy:\n"
                       "      core:\n"
                       "        materialized: ephemeral\n"
                       "  hub:\n"
                       "    +schema: hub\n"
                       "    marketing:\n"
                       "      intermediate:\n"
                       "        int_merge:\n"
                       "          +materialized: table\n"
                       "    sales:\n"
                       "      +schema: sales\n"
                       "    staging:\n"
                       "      +schema: stg\n");
    runner_.write_file("models/marketing/intermediate/int_merge.sql", "select 1");
    runner_.write_file("models/staging/stg_contacts.sql", "select 2");
    PtyProcess& pty = start();
    ASSERT_TRUE(choose_kind("Post"));
    std::vector<Answer> answers = kPostgresAnswers;
    answers[0] = enter("输入此数据源的唯一名称:", "hub");
    ASSERT_TRUE(answer_all(answers));
    ASSERT_TRUE(answer(kConfirmQuestion, ""));
    ASSERT_TRUE(pty.wait_for(kGroupsQuestion));
    // clang-format off
    ASSERT_TRUE(pty.wait_for_screen(
        "? " + kGroupsQuestion + "\n"
        "> [ ] hub (schema: hub, db: analytics, paths: [models])\n"
        "  [ ] hub.marketing (schema: hub, db: analytics, paths: [models/marketing])\n"
        "  [ ] hub.marketing.intermediate (schema: hub, db: analytics, paths: [models/marketing/intermediate])\n"
        "  [ ] hub.staging (schema: stg, db: analytics, paths: [models/staging])\n"
        "  [ ] 自定义手动配置\n"
        "使用空格选择, 按回车确认. '自定义手动配置' 绕过 dbt-derived 上下文进行手动路径输入."));
    // clang-format on
    pty.press(PtyKey::Down);
    pty.press(PtyKey::Down);
    pty.press(PtyKey::Space);
    pty.press(PtyKey::Enter);
    ASSERT_TRUE(
        answer_all({enter(kDirectoriesQuestion, "models/marketing/intermediate"), {kGenerateQuestion, "n", "No"}}));
    EXPECT_EQ(exit_code(), 0);
    EXPECT_EQ(
        out(),
        kStart + "\nℹ️  dbt_project.yml 已找到 (hub). 将使用设置作为默认值。\n\n" + kPostgresHeading +
            "\n\nℹ️ 在 dbt_project.yml 中找到潜在的模型配置（加上一个 '自定义' 选项）:\n\n" +
            created_line() + kClosing);
    EXPECT_EQ(runner_.read_file("kiv.yml"),
              "projects:\n" + project_file("hub", "hub", "analytics", "      - models/marketing/intermediate\n"));
    EXPECT_FALSE(std::filesystem::exists(runner_.path("models/deploy")));
    EXPECT_FALSE(std::filesystem::exists(runner_.path("models/sales")));
}

}  // namespace

}  // namespace e2e_init_data_source_test
