/*
 * Tests how the service address and API key are chosen from the credentials file and the
 * variables, and how a validator's refusal becomes advice to run `kivi auth`. It also runs the
 * real validator against a ServiceDouble started fresh by the fixture for each test, inside a
 * ScopedEnv. ServiceAccessForDeploy extends that fixture with a temporary tree used as HOME, so
 * the credentials file can be written, broken or left missing between calls.
 */
#include "commands/auth/auth_check.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/auth/auth.hpp"
#include "support/scoped_env.hpp"
#include "support/service_double.hpp"
#include "support/temp_tree.hpp"

namespace unit_commands_auth_auth_check_test {

namespace {

using namespace kivi_cli::commands::auth;
using kivi_cli::utils::file::kivi_credentials::KiviCredentials;
using kivi_test::Reply;
using kivi_test::ServiceDouble;

// Copied into a std::string so the expected ServiceAccess values compare by string content.
const std::string kDefault(DEFAULT_API_URL);

// One resolution case: the credentials file, the KIV_HOST value, the key and the expected access,
// where nullopt means absent. The name is what PrintTo shows and what the parameterised test is
// called.
struct ResolveCase {
    const char* name;
    std::optional<KiviCredentials> file;
    std::optional<std::string> kiv_host;
    std::optional<std::string> api_key;
    std::optional<ServiceAccess> access;
    friend void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }
};

class ResolveServiceAccess : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveServiceAccess, PicksTheAddressAndKey) {
    const auto& c = GetParam();
    EXPECT_EQ(resolve_service_access(c.file, c.kiv_host, c.api_key), c.access);
}

// The rows fix these rules. A key is required, and an empty key counts as none, even when it comes
// from a variable that overrides a usable file key. A key alone uses DEFAULT_API_URL. Without a
// file an empty host is kept as it is. An empty host over a file, or a file with an empty url,
// falls back to the default. The last argument names each instantiation after the case's name
// field.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveServiceAccess,
    testing::Values(
        ResolveCase{"NothingAtAll", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        ResolveCase{"KeyAloneGoesToTheDefault", std::nullopt, std::nullopt, "k", ServiceAccess{kDefault, "k"}},
        ResolveCase{"HostAloneIsNotEnough", std::nullopt, "http://h", std::nullopt, std::nullopt},
        ResolveCase{"EmptyKeyIsNoKey", std::nullopt, "http://h", "", std::nullopt},
        ResolveCase{"NoFileEmptyHostIsKept", std::nullopt, "", "k", ServiceAccess{"", "k"}},
        ResolveCase{"NoFileHostAndKey", std::nullopt, "http://h", "k", ServiceAccess{"http://h", "k"}},
        ResolveCase{"FileAlone", KiviCredentials{"http://f", "fk"}, std::nullopt, std::nullopt,
                    ServiceAccess{"http://f", "fk"}},
        ResolveCase{"FileWithEmptyUrl", KiviCredentials{"", "fk"}, std::nullopt, std::nullopt,
                    ServiceAccess{kDefault, "fk"}},
        ResolveCase{"EmptyHostOverFileBecomesTheDefault", KiviCredentials{"http://f", "fk"}, "", std::nullopt,
                    ServiceAccess{kDefault, "fk"}},
        ResolveCase{"VariablesOverrideTheFile", KiviCredentials{"http://f", "fk"}, "http://h", "k",
                    ServiceAccess{"http://h", "k"}},
        ResolveCase{"FileWithEmptyKey", KiviCredentials{"http://f", ""}, std::nullopt, std::nullopt, std::nullopt},
        ResolveCase{"EmptyKeyVariableOverFile", KiviCredentials{"http://f", "fk"}, std::nullopt, "", std::nullopt}),
    [](const auto& info) { return info.param.name; });

// Records each call as "host key" and returns the same result every time. calls is mutable because
// validate is const.
class FakeValidator final : public CredentialsValidator {
public:
    explicit FakeValidator(AuthResult result) : result_(std::move(result)) {}
    AuthResult validate(const std::string& host, const std::string& api_key) const override {
        calls.push_back(host + " " + api_key);
        return result_;
    }
    mutable std::vector<std::string> calls;

private:
    AuthResult result_;
};

// An accepting validator is called exactly once with the arguments unchanged. A refusal's
// outermost text wraps the AuthError display in "认证失败 (…)" plus the advice to configure
// credentials. An empty host is passed through to the validator, not rejected before it.
TEST(CheckAuthenticationInner, TurnsARefusalIntoAdvice) {
    FakeValidator accepting{AuthResult{}};
    EXPECT_TRUE(check_authentication_inner(accepting, "http://h", "k"));
    EXPECT_EQ(accepting.calls, std::vector<std::string>{"http://h k"});

    FakeValidator refusing{std::unexpected(AuthError(AuthError::InvalidApiKey{}))};
    EXPECT_EQ(check_authentication_inner(refusing, "h", "k").error().outermost(),
              "认证失败 (API 密钥无效). 请运行 `kivi auth` 配置凭据。");

    FakeValidator failing{std::unexpected(AuthError(AuthError::ValidationError{"Request failed: builder error"}))};
    EXPECT_EQ(check_authentication_inner(failing, "", "k").error().outermost(),
              "认证失败 (验证凭据失败: Request failed: builder error). 请运行 `kivi auth` 配置凭据。");
}

// SetUp calls unset_network on the scoped environment before starting the double. The ASSERT in
// SetUp ends the test if the double cannot start, showing why.
class RealValidator : public testing::Test {
protected:
    void SetUp() override {
        env_.unset_network();
        auto started = ServiceDouble::start();
        ASSERT_TRUE(started) << started.error().outermost();
        server_ = std::move(*started);
    }
    kivi_test::ScopedEnv env_;
    std::unique_ptr<ServiceDouble> server_;
};

// answer replaces the reply for the path between calls, so one test can walk through the valid,
// invalid and failing replies. A non-2xx reply becomes a ValidationError carrying the status and
// body. An empty base address fails before any request is sent.
TEST_F(RealValidator, AsksTheService) {
    const RealCredentialsValidator validator;
    server_->answer("/api/v1/api_keys/validate", Reply::json(200, R"({"valid":true})"));
    EXPECT_TRUE(validator.validate(server_->base_url(), "k"));
    server_->answer("/api/v1/api_keys/validate", Reply::json(200, R"({"valid":false})"));
    EXPECT_EQ(validator.validate(server_->base_url(), "k").error(), AuthError(AuthError::InvalidApiKey{}));
    server_->answer("/api/v1/api_keys/validate", Reply::text(502, "gateway", "text/plain"));
    EXPECT_EQ(validator.validate(server_->base_url(), "k").error(),
              AuthError(AuthError::ValidationError{
                  "Failed to validate API key. Status: 502 Bad Gateway, Response: gateway"}));
    EXPECT_EQ(validator.validate("", "k").error(),
              AuthError(AuthError::ValidationError{"Request failed: builder error"}));
}

// Pointing SSL_CERT_FILE at a missing file makes building the client fail. That failure must
// surface as a ValidationError holding the client's own message, not as a thrown error.
TEST_F(RealValidator, ClientThatCannotBeBuiltIsAValidationError) {
    env_.set("SSL_CERT_FILE", "/nonexistent/kivi/ca.pem");
    EXPECT_EQ(RealCredentialsValidator{}.validate(server_->base_url(), "k").error(),
              AuthError(AuthError::ValidationError{"Problem with the SSL CA cert (path? access rights?)"}));
}

// What deploy talks to: the check's address and key, confirmed once more.
// Without KIVI_API_KEY the credentials file's own errors stay the errors.
class ServiceAccessForDeploy : public RealValidator {
protected:
    // HOME points into the temporary tree, and KIV_HOST and KIVI_API_KEY are unset so only the
    // file can supply credentials. The service answers "valid", so any error seen comes from the
    // file.
    void SetUp() override {
        RealValidator::SetUp();
        env_.set("HOME", tree_.dir("home").string());
        env_.unset("KIV_HOST");
        env_.unset("KIVI_API_KEY");
        server_->answer("/api/v1/api_keys/validate", Reply::json(200, R"({"valid":true})"));
    }
    std::filesystem::path file() const { return tree_.path("home/.kivi/credentials.yml"); }
    test_support::TempTree tree_;
};

// A missing file, unparsable YAML and an empty api_key each give their own KiviError. The final
// check shows that none of them reaches the service.
TEST_F(ServiceAccessForDeploy, FileErrorsStandWithoutTheKeyVariable) {
    using kivi_cli::error::KiviError;
    EXPECT_EQ(get_and_validate_service_access().error(), KiviError(KiviError::FileNotFound{file()}));
    tree_.file("home/.kivi/credentials.yml", "url: [unclosed\n");
    EXPECT_TRUE(get_and_validate_service_access().error().is<KiviError::ParseError>());
    tree_.file("home/.kivi/credentials.yml", "url: " + server_->base_url() + "\napi_key: ''\n");
    EXPECT_EQ(get_and_validate_service_access().error(), KiviError(KiviError::InvalidCredentials{}));
    EXPECT_TRUE(server_->requests().empty());
}

// With both variables set, the unparsable file is not an error. Exactly one validation request
// goes out, carrying the key as JSON.
TEST_F(ServiceAccessForDeploy, VariablesStandInForAnUnusableFile) {
    tree_.file("home/.kivi/credentials.yml", "url: [unclosed\n");
    env_.set("KIV_HOST", server_->base_url());
    env_.set("KIVI_API_KEY", "k");
    const auto access = get_and_validate_service_access();
    ASSERT_TRUE(access) << access.error().display();
    EXPECT_EQ(*access, (KiviCredentials{server_->base_url(), "k"}));
    ASSERT_EQ(server_->requests().size(), 1u);
    EXPECT_EQ(server_->requests()[0].body, R"({"api_key":"k"})");
}

}  // namespace

}  // namespace unit_commands_auth_auth_check_test
