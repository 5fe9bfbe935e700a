/*
 * Builds a client for the host and key, asks the service whether it accepts the key, and turns
 * each kind of failure into an AuthError.
 */
#include "commands/auth/credentials_validator.hpp"

#include "utils/kivi/api.hpp"

namespace kivi_cli::commands::auth {

AuthResult RealCredentialsValidator::validate(const std::string& host, const std::string& api_key) const {
    auto client = utils::kivi::api::KiviClient::create(host, api_key);
    if (!client) return std::unexpected(AuthError::ValidationError{client.error().outermost()});
    auto answer = client->validate_api_key();
    if (!answer) return std::unexpected(AuthError::ValidationError{answer.error().outermost()});
    // The service answered but refused the key, which is kept apart from a client that could not
    // be built or a request that failed.
    if (!answer->valid) return std::unexpected(AuthError::InvalidApiKey{});
    return {};
}

}  // namespace kivi_cli::commands::auth
