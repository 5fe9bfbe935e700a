#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "commands/init/data_source_setup.hpp"
#include "commands/init/init_spinner.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"

namespace kivi_cli::commands::init {
namespace {

namespace term = platform::term;
namespace creds = query_engine::credentials;

constexpr term::Style kSucceeded = term::bold_green;
constexpr term::Style kFailed = term::bold_red;
constexpr std::string_view kExistsMarker = "Data source already exists";
constexpr std::string_view kRedacted = "********";

// The secrets among the settings: passwords and the Databricks token.
std::vector<std::string> secrets_of(const creds::Credential& credential) {
    return std::visit(
        [](const auto& c) -> std::vector<std::string> {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, creds::DatabricksCredentials>)
                return {c.api_key};
            else if constexpr (std::is_same_v<T, creds::BigqueryCredentials>)
                return {};
            else
                return {c.password};
        },
        credential);
}

// A service that echoes the request in its answer must not get a secret onto
// the screen or into a log: every occurrence is masked.
std::string without_secrets(std::string text, const std::vector<std::string>& secrets) {
    for (const auto& secret : secrets) {
        if (secret.empty()) continue;
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + kRedacted.size())) {
            text.replace(at, secret.size(), kRedacted);
        }
    }
    return text;
}

}  // namespace

platform::Status create_data_source_with_progress(utils::kivi::api::KiviClient& client, std::string name,
                                                  creds::Credential credential) {
    const std::vector<std::string> secrets = secrets_of(credential);
    auto spinner = start_init_spinner("正在向 KivAI API 发送凭据 '" + name + "'...");
    const utils::kivi::types::PostDataSourcesRequest request{name, std::move(credential)};
    auto sent = client.post_data_sources(request);
    if (sent) {
        spinner->finish_with_message(term::err("✅ 数据源 '" + name + "' 创建成功！", kSucceeded));
        return {};
    }
    spinner->finish_with_message(term::err("❌ 创建数据源 '" + name + "' 失败", kFailed));
    const std::string& message = sent.error().outermost();
    const std::string error = without_secrets(message, secrets);
    term::print_line("");
    term::print_line("错误: " + error);
    if (message.find(kExistsMarker) != std::string::npos) {
        term::print_line(term::out("ℹ️ 此名称的数据源已存在于 KivAI 中。", term::yellow));
    } else {
        term::print_line("请检查您的凭据和网络连接，然后重试。");
    }
    return platform::fail("Failed to create data source: " + error);
}

}  // namespace kivi_cli::commands::init
