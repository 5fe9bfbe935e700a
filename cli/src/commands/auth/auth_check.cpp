/*
 * Works out the service host and API key from the credentials file and the KIV_HOST and
 * KIVI_API_KEY variables, then checks them. check_authentication treats an unreadable file as no
 * file and validates through the validator, returning a plain status.
 * get_and_validate_service_access keeps the file's error when the environment gives no key, and
 * returns the pair as validate_kivi_credentials confirms it.
 */
#include "commands/auth/auth_check.hpp"

#include <cstdlib>

#include "commands/auth/auth.hpp"
#include "platform/utf8.hpp"

namespace kivi_cli::commands::auth {
namespace {

namespace creds = utils::file::kivi_credentials;

constexpr std::string_view kAuthenticationRequired = "需要认证。请运行 `kivi auth` 或设置 KIVI_API_KEY。";

// Set means present with a value that is valid text; empty counts as set.
std::optional<std::string> environment_text(const char* name) {
    // A variable that is not valid UTF-8 counts as unset, the same as a missing one.
    const char* value = std::getenv(name);
    if (value == nullptr || !platform::utf8::is_valid(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace

// The environment overrides the file field by field. With a file, an empty host becomes the
// default, whether it came from KIV_HOST or the file. Without a file, only KIVI_API_KEY gives a
// key, and an empty KIV_HOST stays empty. Example: no file and KIVI_API_KEY="" leaves the key
// empty, so the result is none.
std::optional<ServiceAccess> resolve_service_access(const std::optional<creds::KiviCredentials>& file,
                                                    const std::optional<std::string>& kiv_host,
                                                    const std::optional<std::string>& kivi_api_key) {
    ServiceAccess access;
    if (file) {
        access.host = kiv_host.value_or(file->url);
        access.api_key = kivi_api_key.value_or(file->api_key);
        if (access.host.empty()) access.host = DEFAULT_API_URL;
    } else {
        if (!kivi_api_key) return std::nullopt;
        access.api_key = *kivi_api_key;
        access.host = kiv_host.value_or(std::string(DEFAULT_API_URL));
    }
    if (access.api_key.empty()) return std::nullopt;
    return access;
}

AccessSources read_access_sources() {
    return AccessSources{.file = creds::get_kivi_credentials(),
                         .kiv_host = environment_text("KIV_HOST"),
                         .kivi_api_key = environment_text("KIVI_API_KEY")};
}

std::optional<ServiceAccess> resolve_service_access(const AccessSources& sources) {
    // Turns the read result into an optional, dropping the file's error.
    const std::optional<creds::KiviCredentials> file =
        sources.file ? std::optional<creds::KiviCredentials>(*sources.file) : std::nullopt;
    return resolve_service_access(file, sources.kiv_host, sources.kivi_api_key);
}

error::KiviResult<creds::KiviCredentials> get_and_validate_service_access() {
    const AccessSources sources = read_access_sources();
    // When KIVI_API_KEY is set, a file that failed to read is ignored. Otherwise, the file's own
    // error goes back unchanged.
    if (!sources.kivi_api_key && !sources.file) return std::unexpected(sources.file.error());
    const auto access = resolve_service_access(sources);
    // Reached when every source leaves the key empty.
    if (!access) return std::unexpected(error::KiviError::InvalidCredentials{});
    return creds::validate_kivi_credentials(creds::KiviCredentials{access->host, access->api_key});
}

platform::Status check_authentication_inner(const CredentialsValidator& validator, const std::string& host,
                                            const std::string& api_key) {
    if (auto valid = validator.validate(host, api_key); !valid) {
        // Wraps the validator's display text in a message that points the user to `kivi auth`.
        return platform::fail("认证失败 (" + valid.error().display() + "). 请运行 `kivi auth` 配置凭据。");
    }
    return {};
}

platform::Status check_authentication() {
    // A missing or unreadable file is no error here: it just is not there.
    const auto access = resolve_service_access(read_access_sources());
    // Covers both no key at all and an empty key.
    if (!access) return platform::fail(std::string(kAuthenticationRequired));
    return check_authentication_inner(RealCredentialsValidator{}, access->host, access->api_key);
}

}  // namespace kivi_cli::commands::auth
