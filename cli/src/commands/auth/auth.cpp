/*
 * Runs `kivi auth`. It either clears the saved credentials, or works out a host and key, confirms
 * with the user before replacing saved ones, and prompts for what the options leave open. It then
 * validates the pair against the service, prints a summary, and saves the pair unless --no-save
 * was given. Each step reports an AuthError, which auth_with_args turns into a platform::Error
 * through failed. Validation comes before saving, so a pair the service rejects is never written.
 */
#include "commands/auth/auth.hpp"

#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "commands/auth/auth_error.hpp"
#include "commands/auth/auth_key_text.hpp"
#include "commands/auth/credentials_validator.hpp"
#include "platform/term/output.hpp"
#include "platform/term/prompt.hpp"
#include "utils/file/kivi_credentials.hpp"

namespace kivi_cli::commands::auth {
namespace {

namespace creds = utils::file::kivi_credentials;
namespace term = platform::term;

// Keeps only the display text; the AuthError variant is lost in the conversion.
std::unexpected<platform::Error> failed(const AuthError& error) { return std::unexpected(error.to_error()); }

// The address and key the command works with: validated, shown and saved.
struct Working {
    std::string host;
    std::string api_key;
};

// The saved pair, or the default address with an empty key when nothing could be read.
struct Current {
    std::string url;
    std::string api_key;
};

// The saved credentials; a file that cannot be read counts as none.
Current current_credentials() {
    auto saved = creds::get_kivi_credentials();
    if (!saved) return Current{std::string(DEFAULT_API_URL), {}};
    return Current{std::move(saved->url), std::move(saved->api_key)};
}

std::string working_host(const AuthArgs& args, const Current& current) {
    if (args.local) return std::string(LOCAL_API_URL);
    if (args.cloud) return std::string(DEFAULT_API_URL);
    if (args.host) return *args.host;
    if (!current.url.empty()) return current.url;
    return std::string(DEFAULT_API_URL);
}

// Asks for the address and the key where the options leave them open.
std::expected<void, AuthError> ask_for_missing(const AuthArgs& args, Working& working) {
    const bool address_chosen = args.local || args.cloud || args.host.has_value();
    // A saved address of the user's own is kept without asking.
    if (!address_chosen && working.host == DEFAULT_API_URL) {
        auto answer =
            term::text("输入您的 KivAI API 的 URL", std::string(DEFAULT_API_URL), "按 Enter 使用显示的默认/当前 URL");
        if (!answer) return std::unexpected(AuthError::UserInputFailed{answer.error().outermost()});
        if (!answer->empty()) working.host = std::move(*answer);
    }
    // The key prompt shows at most the first four characters of the current key. An empty answer
    // keeps that key.
    if (!args.api_key) {
        auto answer =
            term::password("输入 API 密钥 (当前: " + key_preview(working.api_key) + "):",
                           "您的 API 密钥可以在 " + working.host + "/app/settings/api-keys 找到。留空以保持当前密钥。");
        if (!answer) return std::unexpected(AuthError::UserInputFailed{answer.error().outermost()});
        if (!answer->empty()) working.api_key = std::move(*answer);
    }
    // The key can still be empty here when nothing was saved and the user gave no answer.
    if (working.api_key.empty()) return std::unexpected(AuthError::MissingApiKey{});
    return {};
}

// Prints the reason and the host to stderr before passing the same result back to the caller.
std::expected<void, AuthError> validate_credentials(const Working& working) {
    auto valid = RealCredentialsValidator{}.validate(working.host, working.api_key);
    if (!valid) {
        term::eprint_line("认证失败: " + valid.error().display());
        term::eprint_line("尝试连接到主机: " + working.host);
    }
    return valid;
}

void print_summary(const Working& working) {
    term::print_line("✅ 您已成功连接到 KivAI!");
    term::print_line("");
    term::print_line("连接详情:");
    term::print_line("  host: " + working.host);
    term::print_line("  api_key: " + masked_key(working.api_key));
}

std::expected<void, AuthError> save_credentials_or_notify(const Working& working, bool no_save) {
    // Skipping the save still counts as success; only a note is printed.
    if (no_save) {
        term::print_line("");
        term::print_line("注意: 凭据未保存，因为使用了 --no-save 标志");
        return {};
    }
    if (auto saved = creds::set_kivi_credentials(working.host, working.api_key); !saved) {
        return std::unexpected(AuthError::SaveCredentialsFailed{saved.error().display()});
    }
    term::print_line("");
    term::print_line("凭据保存成功!");
    return {};
}

}  // namespace

platform::Status auth_with_args(const AuthArgs& args) {
    // --clear is handled before anything else is read or asked.
    if (args.clear) {
        if (auto cleared = creds::clear_kivi_credentials(); !cleared) {
            return failed(AuthError::ClearCredentialsFailed{cleared.error().display()});
        }
        term::print_line("Saved credentials cleared successfully.");
        return {};
    }

    const Current current = current_credentials();
    const bool address_chosen = args.local || args.cloud || args.host.has_value();
    // Asks before overwriting when a key is saved, unless the command line gave both an address
    // and a key. Example: --cloud --api-key k skips the question, but --api-key k alone asks.
    // Answering no ends with success.
    if (!current.api_key.empty() && !(address_chosen && args.api_key)) {
        auto overwrite =
            term::confirm("发现已存在的凭据。您要覆盖它们吗?", false, "选择 'y' 继续配置凭据，或 'n' 取消。");
        if (!overwrite) return failed(AuthError::UserInputFailed{overwrite.error().outermost()});
        if (!*overwrite) {
            term::print_line("认证已取消。");
            return {};
        }
    }

    // The key comes from --api-key or KIVI_API_KEY when given, otherwise from the saved key, which
    // may be empty.
    Working working{working_host(args, current), args.api_key.value_or(current.api_key)};
    // On a prompt failure or a missing key, the host in use is printed before the error is
    // returned.
    if (auto asked = ask_for_missing(args, working); !asked) {
        term::eprint_line("在凭据输入过程中失败。");
        term::eprint_line("用于配置的主机: " + working.host);
        return failed(asked.error());
    }

    term::print_line("");
    term::print_line("");
    if (auto valid = validate_credentials(working); !valid) return failed(valid.error());
    print_summary(working);
    if (auto saved = save_credentials_or_notify(working, args.no_save); !saved) return failed(saved.error());
    return {};
}

}  // namespace kivi_cli::commands::auth
