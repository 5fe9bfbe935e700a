#pragma once
// The credentials file, ~/.kivi/credentials.yml: the service's base address
// and the user's API key, kept between runs. Nothing here prints; every
// failure is a KiviError for the caller to report.

#include <filesystem>
#include <string>
#include <string_view>

#include "error.hpp"
#include "platform/error.hpp"
#include "platform/yaml/decode.hpp"

namespace kivi_cli::utils::file::kivi_credentials {

struct KiviCredentials {
    std::string url;
    std::string api_key;

    bool operator==(const KiviCredentials&) const = default;
};

// Read from a YAML mapping: both keys required, other keys skipped.
platform::yaml::DecodeStatus decode(const platform::yaml::Node& node, KiviCredentials& out);
// The file's text: `url` then `api_key`, each quoted where a reader would
// otherwise take it for something other than that string.
platform::Result<std::string> to_yaml(const KiviCredentials& credentials);

// The home directory's .kivi/credentials.yml; the relative path
// .kivi/credentials.yml when there is no home directory.
std::filesystem::path credentials_path();

// FileNotFound when the file cannot be read as text, ParseError when it is
// not a credentials document.
error::KiviResult<KiviCredentials> get_kivi_credentials();

// Writes the file, creating the folder (mode 0700) when it is missing. The
// file (mode 0600) is replaced atomically: on failure the old one stays.
error::KiviResult<void> set_kivi_credentials(const std::string& url, const std::string& api_key);

// Deletes the file; no file is no error. The folder stays.
error::KiviResult<void> clear_kivi_credentials();

// Has the service at `url` confirm the key: InvalidCredentials for an empty
// or refused key (or a client that cannot be built), Other with the request's
// failure message when the service cannot be asked. Gives the credentials back.
error::KiviResult<KiviCredentials> validate_kivi_credentials(KiviCredentials credentials);

// Reads the file and has the service confirm its key, as validate_kivi_credentials.
error::KiviResult<KiviCredentials> get_and_validate_kivi_credentials();

}  // namespace kivi_cli::utils::file::kivi_credentials
