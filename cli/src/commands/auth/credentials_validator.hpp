#pragma once
// Checking an API key with the service, behind an interface so that callers
// do not depend on how it is done.

#include <expected>
#include <string>

#include "commands/auth/auth_error.hpp"

namespace kivi_cli::commands::auth {

using AuthResult = std::expected<void, AuthError>;

class CredentialsValidator {
public:
    virtual ~CredentialsValidator() = default;
    // Success when the service at `host` accepts the key.
    virtual AuthResult validate(const std::string& host, const std::string& api_key) const = 0;
};

// Asks the service through a KiviClient: InvalidApiKey when it refuses the
// key, ValidationError carrying the failure's message when the client cannot
// be built or the request fails.
class RealCredentialsValidator final : public CredentialsValidator {
public:
    AuthResult validate(const std::string& host, const std::string& api_key) const override;
};

}  // namespace kivi_cli::commands::auth
