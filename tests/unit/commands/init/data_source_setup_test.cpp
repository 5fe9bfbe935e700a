/*
 * Tests two layers of data-source setup. The first half drives run_data_source_setup through
 * ScriptedQuestions, where nullopt plays a cancelled answer, and a registration callback that
 * records each request body as JSON. It checks which answers register, what is sent and what is
 * printed. The second half calls create_data_source_with_progress through a KiviClient against a
 * local ServiceDouble, capturing stdout and stderr. It checks the recorded request, the returned
 * status and the printed text, including that a password or token echoed back by the server is
 * masked.
 */
#include "commands/init/data_source_setup.hpp"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "support/captured_output.hpp"
#include "support/scoped_env.hpp"
#include "support/service_double.hpp"
#include "unit/commands/init/scripted_questions.hpp"
#include "utils/kivi/types.hpp"

namespace unit_commands_init_data_source_setup_test {

namespace {

namespace init = kivi_cli::commands::init;
using init::DatabaseType;
using init_test::ScriptedQuestions;

// The confirmation in the form ScriptedQuestions records it; the Yes test compares it with the
// last question asked.
constexpr const char* kConfirm = "confirm|\n确认连接详细信息并创建此数据源?|y|-";

// Records each registration as its request body.
struct Registrations {
    std::vector<std::string> bodies;
    // Status handed back by every registration; the Yes test leaves it default-constructed and
    // expects success.
    platform::Status outcome;

    // The returned lambda captures this, so this Registrations must outlive all calls; run holds
    // it by reference until the setup returns.
    init::DataSourceRegistration callback() {
        return [this](std::string name, query_engine::credentials::Credential credential) {
            bodies.push_back(kivi_cli::utils::kivi::types::to_json(
                kivi_cli::utils::kivi::types::PostDataSourcesRequest{std::move(name), std::move(credential)}));
            return outcome;
        };
    }
};

struct SetupRun {
    // A failure until assigned, so a run that never reaches the assignment cannot look successful.
    platform::Result<init::DataSourceSetup> result = platform::fail("not run");
    std::string out;
};

SetupRun run(DatabaseType type, ScriptedQuestions& questions, Registrations& registrations) {
    SetupRun r;
    // Only stdout is captured, and the result is written from inside the lambda while the capture
    // runs.
    r.out = test_support::captured_stdout(
        [&] { r.result = init::run_data_source_setup(type, questions, std::nullopt, registrations.callback()); });
    return r;
}

// Read back through the expected body: name shop, host db, port "3306" becoming number 3306, user
// root, password pw, default database shop.
const std::vector<std::optional<std::string>> kMySqlAnswers = {"shop", "db", "3306", "root", "pw", "shop"};

// Copies the answers and appends the confirmation answer: y, n, or nullopt to cancel it.
std::vector<std::optional<std::string>> with(std::vector<std::optional<std::string>> answers,
                                             std::optional<std::string> last) {
    answers.push_back(std::move(last));
    return answers;
}

// A confirmed setup registers exactly once with the collected details and returns the same name
// and database it registered.
TEST(DataSourceSetupFlow, YesRegistersOnceAndGivesTheResult) {
    ScriptedQuestions questions(with(kMySqlAnswers, "y"));
    Registrations registrations;
    const SetupRun r = run(DatabaseType::MySql, questions, registrations);
    ASSERT_TRUE(r.result) << r.result.error().outermost();
    EXPECT_EQ(r.result->data_source_name, "shop");
    EXPECT_EQ(r.result->database, "shop");
    // No schema is asked for MySQL here, so the result has none and the body omits default_schema.
    EXPECT_EQ(r.result->schema, std::nullopt);
    EXPECT_EQ(questions.asked().back(), kConfirm);
    EXPECT_EQ(registrations.bodies,
              (std::vector<std::string>{R"({"name":"shop","type":"mysql","host":"db","port":3306,"username":"root",)"
                                        R"("password":"pw","jump_host":null,"ssh_username":null,)"
                                        R"("ssh_private_key":null,"default_database":"shop"})"}));
    EXPECT_EQ(r.out, "设置 MySQL/MariaDB 连接...\n");
}

// Answering n keeps the collected setup as the result but registers nothing, adding a skip line to
// the output.
TEST(DataSourceSetupFlow, NoSendsNothingAndStillGivesTheResult) {
    ScriptedQuestions questions(with(kMySqlAnswers, "n"));
    Registrations registrations;
    const SetupRun r = run(DatabaseType::MySql, questions, registrations);
    ASSERT_TRUE(r.result);
    EXPECT_EQ(r.result->data_source_name, "shop");
    EXPECT_TRUE(registrations.bodies.empty());
    EXPECT_EQ(r.out, "设置 MySQL/MariaDB 连接...\nℹ️ 跳过 KivAI Cloud 中的数据源创建.\n");
}

// The third answer, the port, is cancelled; the flow stops there with three questions asked and
// never asks for confirmation.
TEST(DataSourceSetupFlow, ACancelledQuestionEndsBeforeTheConfirmation) {
    ScriptedQuestions questions({"shop", "db", std::nullopt});
    Registrations registrations;
    const SetupRun r = run(DatabaseType::MySql, questions, registrations);
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error().outermost(), "Operation was canceled by the user");
    EXPECT_EQ(questions.asked().size(), 3u);
    EXPECT_TRUE(registrations.bodies.empty());
}

// Cancelling the confirmation itself is an error, not a skip, and still registers nothing.
TEST(DataSourceSetupFlow, ACancelledConfirmationSendsNothing) {
    ScriptedQuestions questions(with(kMySqlAnswers, std::nullopt));
    Registrations registrations;
    const SetupRun r = run(DatabaseType::MySql, questions, registrations);
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error().outermost(), "Operation was canceled by the user");
    EXPECT_TRUE(registrations.bodies.empty());
}

// The registration's failure is passed up unchanged as the setup's error, and exactly one body was
// recorded.
TEST(DataSourceSetupFlow, AFailedRegistrationIsTheError) {
    ScriptedQuestions questions(with(kMySqlAnswers, "y"));
    Registrations registrations;
    registrations.outcome = platform::fail("Failed to create data source: POST /api/v1/data_sources failed: no");
    const SetupRun r = run(DatabaseType::MySql, questions, registrations);
    ASSERT_FALSE(r.result);
    EXPECT_EQ(r.result.error().outermost(), "Failed to create data source: POST /api/v1/data_sources failed: no");
    EXPECT_EQ(registrations.bodies.size(), 1u);
}

struct TextsCase {
    const char* name;
    DatabaseType type;
    std::vector<std::optional<std::string>> answers;  // up to the confirmation, answered No
    std::string out;
    friend void PrintTo(const TextsCase& c, std::ostream* os) { *os << c.name; }
};

class DataSourceSetupTexts : public testing::TestWithParam<TextsCase> {};

// For each kind, the answers up to confirmation plus n must succeed and print exactly the heading
// and the skip line.
TEST_P(DataSourceSetupTexts, HeadingAndSkipLine) {
    ScriptedQuestions questions(with(GetParam().answers, "n"));
    Registrations registrations;
    const SetupRun r = run(GetParam().type, questions, registrations);
    ASSERT_TRUE(r.result) << r.result.error().outermost();
    EXPECT_EQ(r.out, GetParam().out);
}

// Shared by the server-style kinds; Snowflake and Databricks get their own lists because they ask
// a different number of questions.
const std::vector<std::optional<std::string>> kServer = {"n", "h", "1", "u", "p", "d", "s"};

INSTANTIATE_TEST_SUITE_P(
    Kinds, DataSourceSetupTexts,
    testing::Values(TextsCase{"Redshift", DatabaseType::Redshift, kServer,
                              "\n设置 Redshift 连接...\nℹ️ 跳过 Kivi Cloud 中的数据源创建.\n"},
                    TextsCase{"Postgres", DatabaseType::Postgres, kServer,
                              "设置 PostgreSQL 连接...\nℹ️ 跳过 Kivi Cloud 中的数据源创建.\n"},
                    TextsCase{"SqlServer", DatabaseType::SqlServer, kServer,
                              "设置 SQL Server 连接...\nℹ️ 跳过 KivAI Cloud 中的数据源创建.\n"},
                    TextsCase{"Snowflake",
                              DatabaseType::Snowflake,
                              {"n", "a", "w", "u", "p", "", "d", "s"},
                              "设置 Snowflake 连接...\nℹ️ 跳过 KivAI Cloud 中的数据源创建.\n"},
                    TextsCase{"Databricks",
                              DatabaseType::Databricks,
                              {"n", "h", "t", "w", "c", "s"},
                              "设置 Databricks 连接...\nℹ️ 跳过 KivAI Cloud 中的数据源创建.\n"}),
    [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

namespace init = kivi_cli::commands::init;
namespace creds = query_engine::credentials;
using kivi_cli::utils::kivi::api::KiviClient;
using kivi_test::Reply;
using kivi_test::ServiceDouble;

// The endpoint each reply is registered on, and the path every expected error message quotes after
// POST.
constexpr const char* kDataSources = "/api/v1/data_sources";

// Only the password varies, so a failure case can pick one the reply will echo.
creds::Credential postgres(std::string password) {
    creds::PostgresCredentials c;
    c.host = "localhost";
    c.port = 5432;
    c.username = "postgres";
    c.password = std::move(password);
    c.default_database = "analytics";
    c.default_schema = "public";
    return c;
}

// Captured result of one call: the status and all text written to stdout and stderr during it.
struct Outcome {
    platform::Status status;
    std::string out;
    std::string err;
};

class CreateDataSource : public testing::Test {
protected:
    // NO_COLOR is set and CLICOLOR_FORCE removed before colour detection is reset, so captured
    // text is plain; if the double cannot start, the test stops before server_ is touched.
    void SetUp() override {
        env_.unset_network();
        env_.set("NO_COLOR", "1").unset("CLICOLOR_FORCE");
        platform::term::reset_color_detection();
        auto started = ServiceDouble::start();
        ASSERT_TRUE(started) << started.error().outermost();
        server_ = std::move(*started);
    }
    // Resets detection again so the next test does not inherit this test's colour decision.
    void TearDown() override { platform::term::reset_color_detection(); }

    // Non-fatal EXPECT because ASSERT can only be used in functions returning void; the client is
    // dereferenced right after.
    Outcome create(std::string name, creds::Credential credential, std::string api_key = "key") {
        auto client = KiviClient::create(server_->base_url(), std::move(api_key));
        EXPECT_TRUE(client);
        Outcome outcome;
        // The first flush keeps earlier buffered text out of the capture; the second pushes the
        // call's own text into it before it is read.
        platform::term::flush();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        outcome.status = init::create_data_source_with_progress(*client, std::move(name), std::move(credential));
        platform::term::flush();
        outcome.out = testing::internal::GetCapturedStdout();
        outcome.err = testing::internal::GetCapturedStderr();
        return outcome;
    }

    kivi_test::ScopedEnv env_;
    std::unique_ptr<ServiceDouble> server_;
};

// One call with a 201 reply must succeed after exactly one authenticated JSON POST.
TEST_F(CreateDataSource, SendsTheNameAndSettingsOnceAndReportsSuccess) {
    server_->answer(kDataSources, Reply::empty(201));
    const Outcome o = create("warehouse", postgres("pw"));
    ASSERT_TRUE(o.status) << o.status.error().outermost();
    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer key");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // Name first, then the type tag and each connection field in fixed order; the unset SSH fields
    // are sent as explicit nulls.
    EXPECT_EQ(requests[0].body,
              R"({"name":"warehouse","type":"postgres","host":"localhost","port":5432,"username":"postgres",)"
              R"("password":"pw","jump_host":null,"ssh_username":null,"ssh_private_key":null,)"
              R"("default_database":"analytics","default_schema":"public"})");
    // On success stdout is empty and only the success line reaches stderr.
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "✅ 数据源 'warehouse' 创建成功！\n");
}

// A refusal scenario: reply, password sent, expected stdout and expected outermost error; PrintTo
// prints just the name.
struct FailureCase {
    const char* name;
    Reply reply;
    std::string password;
    std::string out;
    std::string error;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class CreateDataSourceFailure : public CreateDataSource, public testing::WithParamInterface<FailureCase> {};

// Every refusal fails the call, prints the failure line on stderr, and leaves exactly one recorded
// request, so nothing is retried.
TEST_P(CreateDataSourceFailure, ReportsAndFails) {
    const auto& c = GetParam();
    server_->answer(kDataSources, c.reply);
    const Outcome o = create("warehouse", postgres(c.password));
    ASSERT_FALSE(o.status);
    EXPECT_EQ(o.status.error().outermost(), c.error);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, "❌ 创建数据源 'warehouse' 失败\n");
    EXPECT_EQ(server_->requests().size(), 1u);
}

// Masking replaces each occurrence of the password, even inside an ordinary word such as source,
// while the expected texts leave the one-letter password e unmasked. A 409 adds the already-exists
// hint, other statuses add general advice to check credentials and network, and s3cret! echoed
// twice is masked twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateDataSourceFailure,
    testing::Values(
        FailureCase{"AlreadyExists", Reply::json(409, R"({"error":"Data source already exists"})"), "pw",
                    "\n错误: POST /api/v1/data_sources failed: {\"error\":\"Data source already exists\"}\n"
                    "ℹ️ 此名称的数据源已存在于 KivAI 中。\n",
                    "Failed to create data source: POST /api/v1/data_sources failed: "
                    "{\"error\":\"Data source already exists\"}"},
        // The hint reads the answer as sent, the message is masked.
        FailureCase{"AlreadyExistsWithACommonWordForPassword",
                    Reply::json(409, R"({"error":"Data source already exists"})"), "source",
                    "\n错误: POST /api/v1/data_sources failed: {\"error\":\"Data ******** already exists\"}\n"
                    "ℹ️ 此名称的数据源已存在于 KivAI 中。\n",
                    "Failed to create data source: POST /api/v1/data_sources failed: "
                    "{\"error\":\"Data ******** already exists\"}"},
        FailureCase{"AlreadyExistsWithAOneLetterPassword",
                    Reply::json(409, R"({"error":"Data source already exists"})"), "e",
                    "\n错误: POST /api/v1/data_sources failed: {\"error\":\"Data source already exists\"}\n"
                    "ℹ️ 此名称的数据源已存在于 KivAI 中。\n",
                    "Failed to create data source: POST /api/v1/data_sources failed: "
                    "{\"error\":\"Data source already exists\"}"},
        FailureCase{"OtherRefusal", Reply::text(500, "boom", "text/plain"), "pw",
                    "\n错误: POST /api/v1/data_sources failed: boom\n请检查您的凭据和网络连接，然后重试。\n",
                    "Failed to create data source: POST /api/v1/data_sources failed: boom"},
        FailureCase{"AnEchoedPasswordIsMasked", Reply::text(400, "bad password 's3cret!' for s3cret!", "text/plain"),
                    "s3cret!",
                    "\n错误: POST /api/v1/data_sources failed: bad password '********' for ********\n"
                    "请检查您的凭据和网络连接，然后重试。\n",
                    "Failed to create data source: POST /api/v1/data_sources failed: "
                    "bad password '********' for ********"}),
    [](const auto& info) { return info.param.name; });

// The Databricks api_key is masked in the error message in the same way as a password.
TEST_F(CreateDataSource, AnEchoedDatabricksTokenIsMasked) {
    server_->answer(kDataSources, Reply::text(401, "token dapi-123 rejected", "text/plain"));
    const Outcome o = create(
        "bricks",
        creds::DatabricksCredentials{.host = "h", .api_key = "dapi-123", .warehouse_id = "w", .default_catalog = "c"});
    ASSERT_FALSE(o.status);
    EXPECT_EQ(o.status.error().outermost(),
              "Failed to create data source: POST /api/v1/data_sources failed: token ******** rejected");
}

// A key with a line feed fails while the header is being built, so no request reaches the double
// and the error carries no status or body.
TEST_F(CreateDataSource, AKeyThatCannotBeAHeaderSendsNothing) {
    const Outcome o = create("warehouse", postgres("pw"), "bad\nkey");
    ASSERT_FALSE(o.status);
    EXPECT_EQ(o.status.error().outermost(), "Failed to create data source: failed to parse header value");
    EXPECT_EQ(o.out, "\n错误: failed to parse header value\n请检查您的凭据和网络连接，然后重试。\n");
    EXPECT_TRUE(server_->requests().empty());
}

}  // namespace

}  // namespace unit_commands_init_data_source_setup_test
