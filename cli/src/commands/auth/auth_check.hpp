#pragma once
// The parts of the authentication check: where the address and key come
// from, and what a failed validation tells the user. `kivi deploy` talks to
// the service the check resolved, so it takes its address and key from here.

#include <optional>
#include <string>

#include "commands/auth/credentials_validator.hpp"
#include "platform/error.hpp"
#include "utils/file/kivi_credentials.hpp"

namespace kivi_cli::commands::auth {

struct ServiceAccess {
    std::string host;
    std::string api_key;

    bool operator==(const ServiceAccess&) const = default;
};

// The address and key to check: KIV_HOST and KIVI_API_KEY (none when unset)
// override the file's values; without a file there is a key only when
// KIVI_API_KEY is set. An empty address from the file becomes DEFAULT_API_URL;
// without a file, KIV_HOST is used as it is, also when empty. None when there
// is no key.
std::optional<ServiceAccess> resolve_service_access(
    const std::optional<utils::file::kivi_credentials::KiviCredentials>& file,
    const std::optional<std::string>& kiv_host, const std::optional<std::string>& kivi_api_key);

// What the address and key are resolved from: the credentials file as read
// (its error kept) and KIV_HOST and KIVI_API_KEY (none when unset or not
// valid text).
struct AccessSources {
    error::KiviResult<utils::file::kivi_credentials::KiviCredentials> file;
    std::optional<std::string> kiv_host;
    std::optional<std::string> kivi_api_key;
};
AccessSources read_access_sources();

// As above; a file that could not be read counts as no file.
std::optional<ServiceAccess> resolve_service_access(const AccessSources& sources);

// The address and key to talk to the service with: those the check resolves,
// confirmed by the service (validate_kivi_credentials). When KIVI_API_KEY
// does not supply the key, the file's own error (missing, unreadable) is
// given as it is, and an empty key is InvalidCredentials.
error::KiviResult<utils::file::kivi_credentials::KiviCredentials> get_and_validate_service_access();

// Validates the key; a refusal or failure becomes the error that tells the
// user to run `kivi auth`.
platform::Status check_authentication_inner(const CredentialsValidator& validator, const std::string& host,
                                            const std::string& api_key);

}  // namespace kivi_cli::commands::auth
