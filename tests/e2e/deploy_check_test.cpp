// The authentication check that runs before `kivi deploy`: where the address
// and key come from, and what the user reads when the check fails. The deploy
// command itself runs only after a successful check.

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/kivi_runner.hpp"
#include "support/service_double.hpp"

namespace e2e_deploy_check_test {

namespace {

using kivi_test::KiviRunner;
using kivi_test::Reply;
using kivi_test::RunResult;
using kivi_test::ServiceDouble;

// The path that both the pre-deploy check and the command post the key to.
constexpr const char* kValidate = "/api/v1/api_keys/validate";
// The address tried when neither the credentials file nor KIV_HOST gives a host. Failures quote it
// because the proxy set by route_hosted_service_nowhere cannot connect.
constexpr const char* kDefaultValidateUrl = "https://api.kivai.cloud/api/v1/api_keys/validate";
// The exact stderr of a run that found no usable key. Such a run sends no request.
constexpr const char* kNeedsAuth = "需要认证。请运行 `kivi auth` 或设置 KIVI_API_KEY。\n";
// A dry run in an empty project: what the deploy command does once the check has let it start.
bool deploy_ran(const RunResult& result) {
    // All three conditions hold only once the check has passed and the deploy command itself has
    // run. A failed check ends with status 1 and a message on stderr.
    return result.status == 0 && result.err.empty() &&
           result.out.find("🤷 没有模型要部署。") != std::string::npos;
}

// The message for a check that ran and failed, with the reason in parentheses. The reason covers
// both a refused key and a request that could not be sent.
std::string refused(const std::string& reason) { return "认证失败 (" + reason + "). 请运行 `kivi auth` 配置凭据。\n"; }

// Each test gets its own service double and runner, so environment variables and the credentials
// file never carry over between tests.
class DeployCheck : public testing::Test {
protected:
    void SetUp() override {
        auto started = ServiceDouble::start();
        ASSERT_TRUE(started) << started.error().outermost();
        server_ = std::move(*started);
        url_ = server_->base_url();
        // The verdict depends on the request body: any key containing "good" is accepted, so
        // "good-key" passes and "bad-key" is refused.
        server_->answer(kValidate, [](const kivi_test::RecordedRequest& request) {
            return Reply::json(
                200, request.body.find("good") != std::string::npos ? R"({"valid":true})" : R"({"valid":false})");
        });
    }
    // Writes the credentials file where the program reads it, in the runner's home, with both
    // values single-quoted.
    void save(const std::string& url, const std::string& key) const {
        runner_.write_file(runner_.home() / ".kivi/credentials.yml", "url: '" + url + "'\napi_key: '" + key + "'\n");
    }
    // Collects the bodies of every recorded request, not only validation ones. Tests compare the
    // list to count how many checks were sent and with which key.
    std::vector<std::string> validated_keys() const {
        std::vector<std::string> bodies;
        for (const auto& request : server_->requests()) bodies.push_back(request.body);
        return bodies;
    }
    // The hosted service is reached through a proxy that cannot connect to
    // it: the failure names the address that was tried, and nothing leaves
    // this machine.
    void route_hosted_service_nowhere() { runner_.set_env("https_proxy", url_); }

    KiviRunner runner_;
    std::unique_ptr<ServiceDouble> server_;
    std::string url_;
};

// With no file and no variables the run stops with the bare needs-authentication text and prints
// nothing on stdout.
TEST_F(DeployCheck, NoCredentialsAtAll) {
    const RunResult result = runner_.run({"deploy"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kNeedsAuth);
}

TEST_F(DeployCheck, SavedCredentialsAccepted) {
    save(url_, "good-key");
    const RunResult result = runner_.run({"deploy", "--dry-run"});
    EXPECT_TRUE(deploy_ran(result)) << result.out << result.err;
    // Checked before the command starts and again by the command itself.
    EXPECT_EQ(validated_keys(), std::vector<std::string>(2, R"({"api_key":"good-key"})"));
    EXPECT_EQ(server_->requests().at(0).path, kValidate);
}

TEST_F(DeployCheck, RefusedKey) {
    save(url_, "bad-key");
    const RunResult result = runner_.run({"deploy"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, refused("API 密钥无效"));
}

TEST_F(DeployCheck, KeyVariableAloneGoesToTheHostedService) {
    route_hosted_service_nowhere();
    runner_.set_env("KIVI_API_KEY", "good-key");
    const RunResult result = runner_.run({"deploy"});
    EXPECT_EQ(result.status, 1);
    // The failure names the default URL, so a key variable without KIV_HOST sends the check to the
    // hosted service.
    EXPECT_EQ(result.err, refused(std::string("验证凭据失败: Request failed: error sending request for url (") +
                                  kDefaultValidateUrl + ")"));
}

TEST_F(DeployCheck, KeyVariableWithHostVariable) {
    runner_.set_env("KIVI_API_KEY", "good-key");
    runner_.set_env("KIV_HOST", url_);
    const RunResult result = runner_.run({"deploy", "--dry-run"});
    EXPECT_TRUE(deploy_ran(result)) << result.out << result.err;
    EXPECT_EQ(validated_keys(), std::vector<std::string>(2, R"({"api_key":"good-key"})"));
}

TEST_F(DeployCheck, HostVariableAloneIsNotEnough) {
    runner_.set_env("KIV_HOST", url_);
    const RunResult result = runner_.run({"deploy"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, kNeedsAuth);
    // No request at all: a host with no key is refused before anything is sent.
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(DeployCheck, EmptyKeyVariableIsNoKey) {
    // An empty KIVI_API_KEY is treated as having no key, even though a host is given.
    runner_.set_env("KIVI_API_KEY", "");
    runner_.set_env("KIV_HOST", url_);
    const RunResult result = runner_.run({"deploy"});
    EXPECT_EQ(result.err, kNeedsAuth);
    EXPECT_TRUE(server_->requests().empty());
}

// The file holds an accepted key, yet the empty variable still wins and the run stops without a
// request.
TEST_F(DeployCheck, EmptyKeyVariableHidesTheSavedKey) {
    save(url_, "good-key");
    runner_.set_env("KIVI_API_KEY", "");
    const RunResult result = runner_.run({"deploy"});
    EXPECT_EQ(result.err, kNeedsAuth);
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(DeployCheck, EmptyHostVariableWithoutAFileIsUsedAsItIs) {
    runner_.set_env("KIVI_API_KEY", "good-key");
    runner_.set_env("KIV_HOST", "");
    const RunResult result = runner_.run({"deploy"});
    EXPECT_EQ(result.status, 1);
    // An empty KIV_HOST is used as the address rather than replaced by the default, and building a
    // request from it fails.
    EXPECT_EQ(result.err, refused("验证凭据失败: Request failed: builder error"));
}

TEST_F(DeployCheck, EmptyAddressInTheFileGoesToTheHostedService) {
    route_hosted_service_nowhere();
    // First a file with an empty url alone, then also an empty KIV_HOST. Both fall back to the
    // default address, so here the empty variable does not count as an address.
    for (const bool empty_host_variable : {false, true}) {
        save("", "good-key");
        if (empty_host_variable) runner_.set_env("KIV_HOST", "");
        const RunResult result = runner_.run({"deploy"});
        EXPECT_EQ(result.err, refused(std::string("验证凭据失败: Request failed: error sending request for url (") +
                                      kDefaultValidateUrl + ")"))
            << empty_host_variable;
    }
}

TEST_F(DeployCheck, VariablesOverrideTheFileAndLeaveItAlone) {
    save("http://127.0.0.1:1", "bad-key");
    runner_.set_env("KIV_HOST", url_);
    runner_.set_env("KIVI_API_KEY", "good-key");
    const RunResult result = runner_.run({"deploy", "--dry-run"});
    EXPECT_TRUE(deploy_ran(result)) << result.out << result.err;
    EXPECT_EQ(validated_keys(), std::vector<std::string>(2, R"({"api_key":"good-key"})"));
    // The file is read, not rewritten: its host and refused key stay as saved.
    EXPECT_EQ(runner_.read_file(runner_.home() / ".kivi/credentials.yml"),
              "url: 'http://127.0.0.1:1'\napi_key: 'bad-key'\n");
}

TEST_F(DeployCheck, AuthCommandVariableForTheHostIsNotRead) {
    save(url_, "good-key");
    // KIVI_HOST (with an I) is set to a dead address. The deploy still reaches the saved url, so
    // this variable plays no part in the check.
    runner_.set_env("KIVI_HOST", "http://127.0.0.1:1");
    const RunResult result = runner_.run({"deploy", "--dry-run"});
    EXPECT_TRUE(deploy_ran(result)) << result.out << result.err;
    EXPECT_EQ(validated_keys().size(), 2u);
}

TEST_F(DeployCheck, UnreadableFileCountsAsNone) {
    // Unparseable YAML is treated as having no file at all. The same runner then succeeds with the
    // variables alone.
    runner_.write_file(runner_.home() / ".kivi/credentials.yml", "url: [unclosed\n");
    EXPECT_EQ(runner_.run({"deploy"}).err, kNeedsAuth);
    runner_.set_env("KIV_HOST", url_);
    runner_.set_env("KIVI_API_KEY", "good-key");
    EXPECT_TRUE(deploy_ran(runner_.run({"deploy", "--dry-run"})));
}

}  // namespace

}  // namespace e2e_deploy_check_test
