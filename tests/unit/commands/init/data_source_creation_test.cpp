/*
 * Tests create_data_source_with_progress against a local ServiceDouble that plays the data-source
 * endpoint. Each test registers a canned reply, builds a KiviClient pointed at the double, calls
 * the function with a credential, and captures stdout and stderr around the call. The tests then
 * check three things: the request the double recorded, the status returned, and the text printed.
 * In every case shown here, a password or token that the server echoes back must appear masked as
 * ******** in both printed text and error messages.
 */
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "commands/init/data_source_setup.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "support/scoped_env.hpp"
#include "support/service_double.hpp"

namespace unit_commands_init_data_source_creation_test {

namespace {

namespace init = kivi_cli::commands::init;
namespace creds = query_engine::credentials;
using kivi_cli::utils::kivi::api::KiviClient;
using kivi_test::Reply;
using kivi_test::ServiceDouble;

// Every reply is registered on this path, and each expected error text quotes the same path after
// POST.
constexpr const char* kDataSources = "/api/v1/data_sources";

// Fixes every Postgres field except the password, so failure cases can choose a password that the
// reply echoes and exercise masking.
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

// What one call produced: its status plus everything written to stdout and stderr while it ran.
struct Outcome {
    platform::Status status;
    std::string out;
    std::string err;
};

class CreateDataSource : public testing::Test {
protected:
    // Colour is forced off and colour detection is reset before the server double starts, so
    // captured text holds no escape codes; a failed start stops the test before server_ is used.
    void SetUp() override {
        env_.unset_network();
        env_.set("NO_COLOR", "1").unset("CLICOLOR_FORCE");
        platform::term::reset_color_detection();
        auto started = ServiceDouble::start();
        ASSERT_TRUE(started) << started.error().outermost();
        server_ = std::move(*started);
    }
    // Resets colour detection again so later tests do not inherit the decision made under this
    // test's environment.
    void TearDown() override { platform::term::reset_color_detection(); }

    // EXPECT_TRUE rather than ASSERT_TRUE, because ASSERT can only return from void functions and
    // this one returns an Outcome.
    Outcome create(std::string name, creds::Credential credential, std::string api_key = "key") {
        auto client = KiviClient::create(server_->base_url(), std::move(api_key));
        EXPECT_TRUE(client);
        Outcome outcome;
        // Flushing before capture keeps earlier buffered output out of this outcome; flushing
        // after makes the call's own output reach the captured streams before they are read.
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

TEST_F(CreateDataSource, SendsTheNameAndSettingsOnceAndReportsSuccess) {
    server_->answer(kDataSources, Reply::empty(201));
    const Outcome o = create("warehouse", postgres("pw"));
    ASSERT_TRUE(o.status) << o.status.error().outermost();
    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer key");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // The body carries the name, a type tag and each connection field in a fixed order, with the
    // unset SSH fields sent as null.
    EXPECT_EQ(requests[0].body,
              R"({"name":"warehouse","type":"postgres","host":"localhost","port":5432,"username":"postgres",)"
              R"("password":"pw","jump_host":null,"ssh_username":null,"ssh_private_key":null,)"
              R"("default_database":"analytics","default_schema":"public"})");
    // On success stdout stays empty and the single success line goes to stderr.
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "✅ 数据源 'warehouse' 创建成功！\n");
}

// One refusal scenario: the server's reply, the password sent, the expected stdout and the
// expected outermost error; PrintTo shows only the name in test output.
struct FailureCase {
    const char* name;
    Reply reply;
    std::string password;
    std::string out;
    std::string error;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class CreateDataSourceFailure : public CreateDataSource, public testing::WithParamInterface<FailureCase> {};

// Whatever the refusal, the call fails, writes one failure line to stderr and sends exactly one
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

// A 409 prints the already-exists hint after the error line; other statuses print general advice
// to check credentials and network. With password s3cret! echoed twice, both occurrences become
// ******** in stdout and in the error.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateDataSourceFailure,
    testing::Values(FailureCase{"AlreadyExists", Reply::json(409, R"({"error":"Data source already exists"})"), "pw",
                                "\n错误: POST /api/v1/data_sources failed: {\"error\":\"Data source already exists\"}\n"
                                "ℹ️ 此名称的数据源已存在于 KivAI 中。\n",
                                "Failed to create data source: POST /api/v1/data_sources failed: "
                                "{\"error\":\"Data source already exists\"}"},
                    FailureCase{
                        "OtherRefusal", Reply::text(500, "boom", "text/plain"), "pw",
                        "\n错误: POST /api/v1/data_sources failed: boom\n请检查您的凭据和网络连接，然后重试。\n",
                        "Failed to create data source: POST /api/v1/data_sources failed: boom"},
                    FailureCase{"AnEchoedPasswordIsMasked",
                                Reply::text(400, "bad password 's3cret!' for s3cret!", "text/plain"), "s3cret!",
                                "\n错误: POST /api/v1/data_sources failed: bad password '********' for ********\n"
                                "请检查您的凭据和网络连接，然后重试。\n",
                                "Failed to create data source: POST /api/v1/data_sources failed: "
                                "bad password '********' for ********"}),
    [](const auto& info) { return info.param.name; });

// The Databricks api_key is masked in the error just as a Postgres password is.
TEST_F(CreateDataSource, AnEchoedDatabricksTokenIsMasked) {
    server_->answer(kDataSources, Reply::text(401, "token dapi-123 rejected", "text/plain"));
    const Outcome o = create(
        "bricks",
        creds::DatabricksCredentials{.host = "h", .api_key = "dapi-123", .warehouse_id = "w", .default_catalog = "c"});
    ASSERT_FALSE(o.status);
    EXPECT_EQ(o.status.error().outermost(),
              "Failed to create data source: POST /api/v1/data_sources failed: token ******** rejected");
}

// A key containing a line feed fails while building the Authorization header, so the double
// records no request and the error has no HTTP part.
TEST_F(CreateDataSource, AKeyThatCannotBeAHeaderSendsNothing) {
    const Outcome o = create("warehouse", postgres("pw"), "bad\nkey");
    ASSERT_FALSE(o.status);
    EXPECT_EQ(o.status.error().outermost(), "Failed to create data source: failed to parse header value");
    EXPECT_EQ(o.out, "\n错误: failed to parse header value\n请检查您的凭据和网络连接，然后重试。\n");
    EXPECT_TRUE(server_->requests().empty());
}

}  // namespace

}  // namespace unit_commands_init_data_source_creation_test
