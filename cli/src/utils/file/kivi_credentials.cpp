/*
 * Keeps the API URL and key in credentials.yml inside a .kivi folder under the home directory.
 * get_kivi_credentials reads and decodes that file. set_kivi_credentials creates the folder
 * owner-only when it is absent, then writes the file atomically with owner-only permissions.
 * clear_kivi_credentials deletes the file if there is one. Validation rejects an empty key, builds
 * a client and asks the server. get_and_validate chains reading and validation.
 */
#include "utils/file/kivi_credentials.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/error.hpp"
#include "platform/fs.hpp"
#include "platform/home.hpp"
#include "platform/yaml/writer.hpp"
#include "utils/kivi/api.hpp"

namespace kivi_cli::utils::file::kivi_credentials {
namespace {

namespace stdfs = std::filesystem;
using error::KiviError;

// Owner read, write and search only, for the folder and the file respectively.
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

stdfs::path credentials_folder() {
    const std::optional<stdfs::path> home = platform::home::home_dir();
    // Without a home directory, the folder is a relative path resolved against the current
    // directory.
    return home ? *home / ".kivi" : stdfs::path(".kivi");
}

// Any kind of entry counts; symbolic links are followed.
bool entry_exists(const stdfs::path& path) {
    // stat follows links, so a link whose target is missing counts as absent.
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

platform::yaml::DecodeStatus decode(const platform::yaml::Node& node, KiviCredentials& out) {
    platform::yaml::RecordReader r(node, "struct KiviCredentials");
    // Both keys are required, so decoding fails when either one is missing.
    r.required("url", out.url);
    r.required("api_key", out.api_key);
    return r.finish();
}

platform::Result<std::string> to_yaml(const KiviCredentials& credentials) {
    platform::yaml::Writer w;
    w.begin_mapping();
    w.field("url", credentials.url);
    w.field("api_key", credentials.api_key);
    w.end_mapping();
    return w.finish();
}

stdfs::path credentials_path() { return credentials_folder() / "credentials.yml"; }

error::KiviResult<KiviCredentials> get_kivi_credentials() {
    const stdfs::path path = credentials_path();
    auto text = platform::fs::read_text(path);
    // Whatever the reason, the user learns only that there is no usable file.
    if (!text) return std::unexpected(KiviError::FileNotFound{path});
    auto credentials = platform::yaml::decode_document<KiviCredentials>(*text);
    // A file that exists but does not decode is reported with the decoder's text, unlike a read
    // failure.
    if (!credentials) return std::unexpected(KiviError::ParseError{credentials.error().text()});
    return std::move(*credentials);
}

error::KiviResult<void> set_kivi_credentials(const std::string& url, const std::string& api_key) {
    const stdfs::path folder = credentials_folder();
    // An existing entry of any kind skips creation, and its mode is left unchanged.
    if (!entry_exists(folder)) {
        if (auto made = platform::fs::create_dir_all(folder, kFolderMode); !made) {
            return std::unexpected(KiviError::FileWriteError{folder, made.error().outermost()});
        }
    }
    auto text = to_yaml(KiviCredentials{url, api_key});
    if (!text) return std::unexpected(KiviError::ParseError{text.error().outermost()});
    const stdfs::path path = folder / "credentials.yml";
    // The file is written atomically with mode 0600.
    if (auto written = platform::fs::write_atomic(path, *text, kFileMode); !written) {
        return std::unexpected(KiviError::FileWriteError{path, written.error().outermost()});
    }
    return {};
}

error::KiviResult<void> clear_kivi_credentials() {
    const stdfs::path path = credentials_path();
    // Clearing when there is no file succeeds, so clearing twice is not an error.
    if (!entry_exists(path)) return {};
    if (::unlink(path.c_str()) != 0) {
        return std::unexpected(
            KiviError::FileWriteError{path, "Failed to delete credentials file: " + platform::os_error_text(errno)});
    }
    return {};
}

error::KiviResult<KiviCredentials> validate_kivi_credentials(KiviCredentials credentials) {
    // An empty key is rejected before any client is built or any request is sent.
    if (credentials.api_key.empty()) return std::unexpected(KiviError::InvalidCredentials{});
    auto client = kivi::api::KiviClient::create(credentials.url, credentials.api_key);
    if (!client) return std::unexpected(KiviError::InvalidCredentials{});
    auto answer = client->validate_api_key();
    // A failed request keeps its own error kind through KiviError::from, whereas a refusal by the
    // server becomes InvalidCredentials.
    if (!answer) return std::unexpected(KiviError::from(answer.error()));
    if (!answer->valid) return std::unexpected(KiviError::InvalidCredentials{});
    return credentials;
}

error::KiviResult<KiviCredentials> get_and_validate_kivi_credentials() {
    auto credentials = get_kivi_credentials();
    // A read or parse error is returned as is, without validation.
    if (!credentials) return credentials;
    return validate_kivi_credentials(std::move(*credentials));
}

}  // namespace kivi_cli::utils::file::kivi_credentials
