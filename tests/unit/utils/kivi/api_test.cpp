#include "utils/kivi/api.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/closed_port.hpp"
#include "support/scoped_env.hpp"
#include "support/service_double.hpp"
#include "support/test_certificates.hpp"

namespace unit_utils_kivi_api_test {

namespace {

using kivi_cli::utils::kivi::api::KiviClient;
using kivi_test::RecordedRequest;
using kivi_test::Reply;
using kivi_test::ServiceDouble;
namespace types = kivi_cli::utils::kivi::types;

constexpr const char* kValidate = "/api/v1/api_keys/validate";
constexpr const char* kDataSources = "/api/v1/data_sources";
constexpr const char* kDeploy = "/api/v1/datasets/deploy";

std::string header_or_none(const RecordedRequest& request, std::string_view name) {
    return request.header(name).value_or("<none>");
}

types::PostDataSourcesRequest data_source() {
    return {"main", query_engine::credentials::DatabricksCredentials{
                        .host = "h", .api_key = "dapi-t0ken", .warehouse_id = "w", .default_catalog = "c"}};
}

// A registration's outcome as a status: its message when it failed.
platform::Status registration_status(std::expected<void, kivi_cli::utils::kivi::api::RequestFailure> posted) {
    if (!posted) return std::unexpected(std::move(posted.error().error));
    return {};
}

types::DeployDatasetsRequest dataset(std::string name) {
    types::DeployDatasetsRequest r;
    r.data_source_name = "warehouse";
    r.env = "dev";
    r.type = "view";
    r.name = std::move(name);
    r.schema = "analytics";
    return r;
}

class KiviClientTest : public testing::Test {
protected:
    void SetUp() override {
        env_.unset_network();
        start(ServiceDouble::Scheme::http);
    }

    void start(ServiceDouble::Scheme scheme) {
        auto started = ServiceDouble::start({.scheme = scheme});
        ASSERT_TRUE(started) << started.error().outermost();
        server_ = std::move(*started);
    }

    KiviClient client(std::string api_key = "secret-key") {
        return client_for(server_->base_url(), std::move(api_key));
    }
    static KiviClient client_for(std::string base_url, std::string api_key = "secret-key") {
        auto made = KiviClient::create(std::move(base_url), std::move(api_key));
        EXPECT_TRUE(made) << made.error().outermost();
        return std::move(*made);
    }
    std::string url(std::string_view path) const { return server_->base_url() + std::string(path); }
    RecordedRequest only_request() const {
        const auto requests = server_->requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? RecordedRequest{} : requests.front();
    }

    kivi_test::ScopedEnv env_;
    std::unique_ptr<ServiceDouble> server_;
};

TEST_F(KiviClientTest, ValidateSendsTheKeyInTheBodyOnly) {
    server_->answer(kValidate, Reply::json(200, R"({"valid":true,"owner":{"id":1}})"));
    auto answer = client("k\xC3\xA9y").validate_api_key();
    ASSERT_TRUE(answer) << answer.error().outermost();
    EXPECT_TRUE(answer->valid);

    const auto request = only_request();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kValidate);
    EXPECT_EQ(request.body, "{\"api_key\":\"k\xC3\xA9y\"}");
    EXPECT_EQ(header_or_none(request, "Content-Type"), "application/json");
    EXPECT_EQ(header_or_none(request, "Accept"), "*/*");
    EXPECT_EQ(header_or_none(request, "User-Agent"), "kivi-cli");
    EXPECT_EQ(header_or_none(request, "Authorization"), "<none>");
}

TEST_F(KiviClientTest, ValidateReadsARefusal) {
    server_->answer(kValidate, Reply::json(200, R"({"valid":false})"));
    auto answer = client().validate_api_key();
    ASSERT_TRUE(answer) << answer.error().outermost();
    EXPECT_FALSE(answer->valid);
}

TEST_F(KiviClientTest, BaseUrlIsUsedAsGiven) {
    server_->answer("//api/v1/api_keys/validate", Reply::json(200, R"({"valid":true})"));
    ASSERT_TRUE(client_for(server_->base_url() + "/").validate_api_key());
    EXPECT_EQ(only_request().target, "//api/v1/api_keys/validate");
}

TEST_F(KiviClientTest, KeyWithALineFeedStillGoesInTheValidationBody) {
    server_->answer(kValidate, Reply::json(200, R"({"valid":false})"));
    ASSERT_TRUE(client("a\nb").validate_api_key());
    EXPECT_EQ(only_request().body, R"({"api_key":"a\nb"})");
}

TEST_F(KiviClientTest, ValidateFailures) {
    const int port = kivi_test::closed_port();
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(port);
    struct Case {
        const char* name;
        std::string base_url;
        Reply reply;
        std::string message;
    };
    Reply bad_gzip = Reply::text(500, "not gzip", "text/plain");
    bad_gzip.headers.emplace_back("Content-Encoding", "gzip");
    const std::vector<Case> cases = {
        {"empty base", "", Reply::empty(200), "Request failed: builder error"},
        {"no scheme", "api.test", Reply::empty(200), "Request failed: builder error"},
        {"unreachable", unreachable, Reply::empty(200),
         "Request failed: error sending request for url (" + unreachable + "/api/v1/api_keys/validate)"},
        {"401 with body", server_->base_url(), Reply::json(401, R"({"error":"bad key"})"),
         R"(Failed to validate API key. Status: 401 Unauthorized, Response: {"error":"bad key"})"},
        {"unknown status", server_->base_url(), Reply::text(599, "odd", "text/plain"),
         "Failed to validate API key. Status: 599 <unknown status code>, Response: odd"},
        {"empty success", server_->base_url(), Reply::empty(200),
         "Failed to parse validate API key response: error decoding response body"},
        {"not the record", server_->base_url(), Reply::json(200, R"({"valid":"yes"})"),
         "Failed to parse validate API key response: error decoding response body"},
        {"failure body unreadable", server_->base_url(), bad_gzip, "error decoding response body"},
    };
    for (const auto& c : cases) {
        server_->answer(kValidate, c.reply);
        auto answer = client_for(c.base_url).validate_api_key();
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error().outermost(), c.message) << c.name;
        EXPECT_EQ(answer.error().chain().size(), 1u) << c.name;
    }
}

TEST_F(KiviClientTest, FailureBodyIsDecodedByItsCharset) {
    server_->answer(kValidate, Reply::text(403, "caf\xE9", "text/plain; charset=iso-8859-1"));
    EXPECT_EQ(client().validate_api_key().error().outermost(),
              "Failed to validate API key. Status: 403 Forbidden, Response: caf\xC3\xA9");
}

TEST_F(KiviClientTest, RedirectIsFollowed) {
    server_->answer(kValidate, Reply::redirect("/moved", 307));
    server_->answer("/moved", Reply::json(200, R"({"valid":true})"));
    auto answer = client().validate_api_key();
    ASSERT_TRUE(answer) << answer.error().outermost();
    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    EXPECT_EQ(requests[1].body, R"({"api_key":"secret-key"})");
}

TEST_F(KiviClientTest, RedirectToAnotherServiceIsRefusedAndNamedWithoutTheKey) {
    // The place the service points to may itself echo the key.
    const std::string elsewhere = "http://localhost:" + std::to_string(server_->port()) + "/steal?key=";
    struct Case {
        const char* path;
        std::function<platform::Status(KiviClient&)> send;
        std::string message;
    };
    const std::string refused = "redirect to another origin refused for url (" + elsewhere + "********)";
    const std::vector<Case> cases = {
        {kValidate,
         [](KiviClient& c) -> platform::Status {
             auto answer = c.validate_api_key();
             if (!answer) return std::unexpected(answer.error());
             return {};
         },
         "Request failed: " + refused},
        {kDataSources, [](KiviClient& c) { return registration_status(c.post_data_sources(data_source())); },
         "POST /api/v1/data_sources failed: " + refused},
        {kDeploy,
         [](KiviClient& c) -> platform::Status {
             auto answer = c.deploy_datasets({dataset("a")});
             if (!answer) return std::unexpected(answer.error());
             return {};
         },
         "POST /api/v1/datasets/deploy request failed: " + refused},
    };
    server_->answer("/steal", Reply::json(200, R"({"valid":true,"results":[]})"));
    for (const Case& c : cases) {
        server_->clear_requests();
        server_->answer(c.path, Reply::redirect(elsewhere + "secret-key", 307));
        auto kivi = client();
        auto sent = c.send(kivi);
        ASSERT_FALSE(sent) << c.path;
        EXPECT_EQ(sent.error().outermost(), c.message);
        EXPECT_EQ(server_->requests().size(), 1u) << c.path;
    }
}

TEST_F(KiviClientTest, ARefusedRedirectIsNamedByItsLocationAsSentWhenThatHoldsTheKey) {
    // The URL made of a Location may no longer spell the key that the
    // Location echoed (here the dot segment goes); the Location still does.
    const std::string elsewhere = "http://localhost:" + std::to_string(server_->port());
    const std::string key = "sk Zq9/../1";
    struct Case {
        std::string location;
        std::string named;
    };
    const std::vector<Case> cases = {
        {elsewhere + "/steal/" + key, elsewhere + "/steal/********"},
        {elsewhere + "/steal?k=sk+Zq9%2F..%2f1", elsewhere + "/steal?k=********"},
        // Without the key, the URL as the client made it.
        {elsewhere + "/a b/../c d", elsewhere + "/c%20d"},
    };
    for (const Case& c : cases) {
        server_->answer(kValidate, Reply::redirect(c.location, 307));
        auto answer = client(key).validate_api_key();
        ASSERT_FALSE(answer) << c.location;
        EXPECT_EQ(answer.error().outermost(),
                  "Request failed: redirect to another origin refused for url (" + c.named + ")");
    }
}

TEST_F(KiviClientTest, ARefusedRegistrationKeepsTheAnswerAsSentApartFromItsMaskedMessage) {
    // A password that is a common word masks it in the message only.
    query_engine::credentials::PostgresCredentials postgres;
    postgres.password = "source";
    const std::string body = R"({"error":"Data source already exists"})";
    server_->answer(kDataSources, Reply::json(409, body));
    auto posted = client().post_data_sources({"pg", postgres});
    ASSERT_FALSE(posted);
    EXPECT_EQ(posted.error().error.outermost(),
              R"(POST /api/v1/data_sources failed: {"error":"Data ******** already exists"})");
    EXPECT_EQ(posted.error().answer, body);

    server_->answer(kDataSources, Reply::no_answer());
    posted = client().post_data_sources({"pg", postgres});
    ASSERT_FALSE(posted);
    EXPECT_EQ(posted.error().answer, "");
}

TEST_F(KiviClientTest, GzipAnswerIsDecoded) {
    Reply reply = Reply::json(200, R"({"results":[]})" + std::string(2000, ' '));
    reply.gzip = true;
    server_->answer(kDeploy, reply);
    auto answer = client().deploy_datasets({dataset("a")});
    ASSERT_TRUE(answer) << answer.error().outermost();
    EXPECT_TRUE(answer->results.empty());
}

TEST_F(KiviClientTest, BuildHeadersGivesTheBearerKey) {
    auto headers = client("k\xC3\xA9y\tx").build_headers();
    ASSERT_TRUE(headers) << headers.error().outermost();
    EXPECT_EQ(*headers, (platform::http::Headers{{"Authorization", "Bearer k\xC3\xA9y\tx"}}));
    for (const std::string& key : std::vector<std::string>{"a\nb", std::string("a\0b", 3), "a\rb", "a\x7f"}) {
        auto refused = client(key).build_headers();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().outermost(), "failed to parse header value");
    }
}

TEST_F(KiviClientTest, PostDataSourcesSendsTheRecordWithTheBearerKey) {
    server_->answer(kDataSources, Reply::json(201, R"({"id":"x"})"));
    ASSERT_TRUE(client().post_data_sources(data_source()));
    const auto request = only_request();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kDataSources);
    EXPECT_EQ(header_or_none(request, "Authorization"), "Bearer secret-key");
    EXPECT_EQ(header_or_none(request, "Content-Type"), "application/json");
    EXPECT_EQ(header_or_none(request, "Accept"), "*/*");
    EXPECT_EQ(header_or_none(request, "User-Agent"), "<none>");
    EXPECT_EQ(request.body, types::to_json(data_source()));
}

TEST_F(KiviClientTest, PostDataSourcesOutcomes) {
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(kivi_test::closed_port());
    struct Case {
        const char* name;
        std::string base_url;
        Reply reply;
        std::string message;  // empty: success
    };
    const std::vector<Case> cases = {
        {"201 with any body", server_->base_url(), Reply::text(201, "not json", "text/plain"), ""},
        {"204 without body", server_->base_url(), Reply::empty(204), ""},
        {"409 names the existing source", server_->base_url(),
         Reply::json(409, R"({"error":"data source main already exists"})"),
         R"(POST /api/v1/data_sources failed: {"error":"data source main already exists"})"},
        {"unreachable", unreachable, Reply::empty(200),
         "POST /api/v1/data_sources failed: error sending request for url (" + unreachable + "/api/v1/data_sources)"},
    };
    for (const auto& c : cases) {
        server_->answer(kDataSources, c.reply);
        auto posted = registration_status(client_for(c.base_url).post_data_sources(data_source()));
        if (c.message.empty()) {
            EXPECT_TRUE(posted) << c.name << ": " << posted.error().outermost();
        } else {
            ASSERT_FALSE(posted) << c.name;
            EXPECT_EQ(posted.error().outermost(), c.message) << c.name;
        }
    }
}

TEST_F(KiviClientTest, KeyWithALineFeedSendsNothingWithTheBearerHeader) {
    auto client_with_bad_key = client("a\nb");
    auto posted = registration_status(client_with_bad_key.post_data_sources(data_source()));
    ASSERT_FALSE(posted);
    EXPECT_EQ(posted.error().outermost(), "failed to parse header value");
    auto deployed = client_with_bad_key.deploy_datasets({dataset("a")});
    ASSERT_FALSE(deployed);
    EXPECT_EQ(deployed.error().outermost(), "failed to parse header value");
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(KiviClientTest, DeploySendsEveryModelInOneArray) {
    server_->answer(kDeploy, Reply::json(200, R"({"results":[{"success":true,"model_name":"a",)"
                                              R"("data_source_name":"warehouse","schema":"analytics","errors":[]}]})"));
    const std::vector<types::DeployDatasetsRequest> requests = {dataset("a"), dataset("b")};
    auto answer = client().deploy_datasets(requests);
    ASSERT_TRUE(answer) << answer.error().outermost();
    ASSERT_EQ(answer->results.size(), 1u);
    EXPECT_EQ(answer->results[0].model_name, "a");
    const auto request = only_request();
    EXPECT_EQ(request.path, kDeploy);
    EXPECT_EQ(header_or_none(request, "Authorization"), "Bearer secret-key");
    EXPECT_EQ(header_or_none(request, "Content-Type"), "application/json");
    EXPECT_EQ(request.body, types::to_json(requests));
}

TEST_F(KiviClientTest, DeployFailures) {
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(kivi_test::closed_port());
    struct Case {
        const char* name;
        std::string base_url;
        Reply reply;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"empty success", server_->base_url(), Reply::empty(200),
         "Failed to parse successful deploy response: error decoding response body"},
        {"unknown error type", server_->base_url(),
         Reply::json(200, R"({"results":[{"success":false,"model_name":"a","data_source_name":"d","schema":"s",)"
                          R"("errors":[{"error_type":"Nope","message":"m"}]}]})"),
         "Failed to parse successful deploy response: error decoding response body"},
        {"server error", server_->base_url(), Reply::text(500, "database down", "text/plain"),
         "POST /api/v1/datasets/deploy failed with status 500 Internal Server Error: database down"},
        {"unreachable", unreachable, Reply::empty(200),
         "POST /api/v1/datasets/deploy request failed: error sending request for url (" + unreachable +
             "/api/v1/datasets/deploy)"},
    };
    for (const auto& c : cases) {
        server_->answer(kDeploy, c.reply);
        auto answer = client_for(c.base_url).deploy_datasets({dataset("a")});
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error().outermost(), c.message) << c.name;
    }
}

// Every secret below holds this mark: no piece of one may show, in any form.
constexpr std::string_view kMark = "Zq9";

TEST_F(KiviClientTest, FailureMessagesHoldNoSecretThatTheRequestCarried) {
    const std::string key = "sk-Zq9-k\xC3\xA9y\"\\1";
    query_engine::credentials::PostgresCredentials postgres;
    postgres.host = "db";
    postgres.port = 5432;
    postgres.username = "u";
    postgres.password = "p\xC3\xA4\"ss\\w\xC3\xB6rd\xF0\x9F\x98\x80-Zq9";
    postgres.ssh_private_key = "ssh-Zq9/+=";
    postgres.default_database = "d";
    query_engine::credentials::BigqueryCredentials bigquery;
    bigquery.credentials_json = *platform::json::Value::parse(
        R"({"type":"service_account-Zq9","private_key":"-----BEGIN PRIVATE KEY-----\nMIIZq9+/==\n-----END )"
        R"(PRIVATE KEY-----\n","client_email":"bot-Zq9@p.iam","scopes":["a-Zq9"],"n":1})");
    const auto status_of = [](const auto& result) -> platform::Status {
        if (!result) return std::unexpected(result.error());
        return {};
    };
    struct Request {
        const char* name;
        const char* path;
        std::function<platform::Status(KiviClient&)> send;
    };
    const std::vector<Request> requests = {
        {"validate", kValidate, [&](KiviClient& c) { return status_of(c.validate_api_key()); }},
        {"postgres", kDataSources,
         [&](KiviClient& c) {
             return registration_status(c.post_data_sources({"pg", postgres}));
         }},
        {"bigquery", kDataSources,
         [&](KiviClient& c) {
             return registration_status(c.post_data_sources({"bq", bigquery}));
         }},
        {"deploy", kDeploy, [&](KiviClient& c) { return status_of(c.deploy_datasets({dataset("a")})); }},
    };
    auto kivi = client(key);
    for (const Reply::Echo shape : {Reply::Echo::raw, Reply::Echo::json_string, Reply::Echo::validation}) {
        for (const Request& r : requests) {
            server_->answer(r.path, [shape](const RecordedRequest& got) { return Reply::echo(got, shape); });
            auto sent = r.send(kivi);
            ASSERT_FALSE(sent) << r.name;
            const std::string& message = sent.error().outermost();
            EXPECT_EQ(message.find(kMark), std::string::npos) << r.name << ": " << message;
            EXPECT_NE(message.find("********"), std::string::npos) << r.name << ": " << message;
        }
    }
}

TEST_F(KiviClientTest, AFailureBodyUnderALatin1LabelThatEchoesASecretInUtf8ShowsItMasked) {
    // Decoded by its label the echo no longer spells the secret ("pÃ¤ss..."),
    // as it came it does; what the service said is still there to decide on.
    const std::string key = "p\xC3\xA4ssw\xC3\xB6rd1";
    query_engine::credentials::PostgresCredentials postgres;
    postgres.password = "k\xC3\xA9y-Zq9";
    const auto echo = [](const std::string& secret) {
        return Reply::text(401, "login " + secret + " refused, caf\xE9", "text/plain; charset=iso-8859-1");
    };
    const std::string shown = "login ******** refused, caf\xC3\xA9";
    auto kivi = client(key);

    server_->answer(kValidate, echo(key));
    auto validated = kivi.validate_api_key();
    ASSERT_FALSE(validated);
    EXPECT_EQ(validated.error().outermost(),
              "Failed to validate API key. Status: 401 Unauthorized, Response: " + shown);

    server_->answer(kDeploy, echo(key));
    auto deployed = kivi.deploy_datasets({dataset("a")});
    ASSERT_FALSE(deployed);
    EXPECT_EQ(deployed.error().outermost(),
              "POST /api/v1/datasets/deploy failed with status 401 Unauthorized: " + shown);

    server_->answer(kDataSources, echo(postgres.password));
    auto posted = kivi.post_data_sources({"pg", postgres});
    ASSERT_FALSE(posted);
    EXPECT_EQ(posted.error().error.outermost(), "POST /api/v1/data_sources failed: " + shown);
    EXPECT_EQ(posted.error().answer, "login k\xC3\x83\xC2\xA9y-Zq9 refused, caf\xC3\xA9");
}

TEST_F(KiviClientTest, FailedRequestLeavesTheClientUsable) {
    auto kivi = client();
    server_->answer(kValidate, Reply::empty(500));
    EXPECT_FALSE(kivi.validate_api_key());
    server_->answer(kValidate, Reply::json(200, R"({"valid":true})"));
    EXPECT_TRUE(kivi.validate_api_key());
}

class KiviClientHttps : public KiviClientTest {
protected:
    void SetUp() override {
        KiviClientTest::SetUp();
        start(ServiceDouble::Scheme::https);
        server_->answer(kValidate, Reply::json(200, R"({"valid":true})"));
    }
};

TEST_F(KiviClientHttps, TrustsTheAuthorityOfSslCertFile) {
    env_.set("SSL_CERT_FILE", kivi_test::test_certificates()->ca_file.string());
    ASSERT_TRUE(server_->base_url().starts_with("https://"));
    auto answer = client().validate_api_key();
    ASSERT_TRUE(answer) << answer.error().outermost();
    EXPECT_TRUE(answer->valid);
    EXPECT_EQ(only_request().body, R"({"api_key":"secret-key"})");
}

TEST_F(KiviClientHttps, UnknownAuthorityIsASendFailure) {
    auto answer = client().validate_api_key();
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().outermost(), "Request failed: error sending request for url (" + url(kValidate) + ")");
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(KiviClientHttps, UnreadableCertificateFileFailsTheClient) {
    env_.set("SSL_CERT_FILE", "/nonexistent/kivi/ca.pem");
    auto made = KiviClient::create(server_->base_url(), "k");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().outermost(), "Problem with the SSL CA cert (path? access rights?)");
}

}  // namespace

}  // namespace unit_utils_kivi_api_test
