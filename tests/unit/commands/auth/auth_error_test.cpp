/*
 * Tests AuthError's display and debug texts for each variant, and its conversion into the general
 * error types. The display text is what users see after conversion, so the tests check it survives
 * both to_error and error::to_general unchanged.
 */
#include "commands/auth/auth_error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error.hpp"

namespace unit_commands_auth_auth_error_test {

namespace {

using kivi_cli::commands::auth::AuthError;

TEST(AuthError, DisplayTexts) {
    struct Case {
        AuthError error;
        std::string display;
        std::string debug;
    };
    // ClearCredentialsFailed already holds a full message and is shown verbatim. The other
    // variants that carry text put a label before it. The debug form is the variant's name, with
    // the quoted text when there is one.
    const std::vector<Case> cases = {
        {AuthError::MissingApiKey{}, "需要 API 密钥", "MissingApiKey"},
        {AuthError::InvalidApiKey{}, "API 密钥无效", "InvalidApiKey"},
        {AuthError::ValidationError{"connection refused"}, "验证凭据失败: connection refused",
         R"(ValidationError("connection refused"))"},
        // Carries a complete message: shown exactly, nothing added.
        {AuthError::ClearCredentialsFailed{"写入文件失败: /h/.kivi/credentials.yml"},
         "写入文件失败: /h/.kivi/credentials.yml",
         R"(ClearCredentialsFailed("写入文件失败: /h/.kivi/credentials.yml"))"},
        {AuthError::SaveCredentialsFailed{"写入文件失败: /h/.kivi/credentials.yml"},
         "保存凭据失败: 写入文件失败: /h/.kivi/credentials.yml",
         R"(SaveCredentialsFailed("写入文件失败: /h/.kivi/credentials.yml"))"},
        {AuthError::UserInputFailed{"not a terminal"}, "获取用户输入失败: not a terminal",
         R"(UserInputFailed("not a terminal"))"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.display(), c.display);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
}

TEST(AuthError, BecomesTheGeneralErrorUnchanged) {
    const std::vector<AuthError> errors = {
        AuthError::MissingApiKey{},
        AuthError::InvalidApiKey{},
        AuthError::ValidationError{"timeout"},
        AuthError::ClearCredentialsFailed{"写入文件失败: /x"},
        AuthError::SaveCredentialsFailed{"写入文件失败: /x"},
        AuthError::UserInputFailed{"interrupted"},
    };
    // to_error must give a chain of one link whose outermost text is exactly the display text.
    for (const auto& error : errors) {
        const platform::Error general = error.to_error();
        EXPECT_EQ(general.outermost(), error.display());
        EXPECT_EQ(general.chain().size(), 1u);
    }
}

// to_general turns a failed std::expected<void, AuthError> into a false Status whose outermost
// text is the display text.
TEST(AuthError, ToGeneralCarriesTheDisplayText) {
    std::expected<void, AuthError> missing = std::unexpected(AuthError(AuthError::MissingApiKey{}));
    const platform::Status status = kivi_cli::error::to_general(missing);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().outermost(), "需要 API 密钥");
}

}  // namespace

}  // namespace unit_commands_auth_auth_error_test
