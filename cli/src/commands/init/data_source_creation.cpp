/*
 * Sends a data source's credential to the service under a spinner and turns the outcome into
 * terminal output and a Status. The spinner is finished on both paths before anything else is
 * printed, so its line is closed first. On failure the client's outermost message is shown,
 * followed by a hint chosen by whether that message names an existing data source.
 */
#include <string>
#include <string_view>
#include <utility>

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

}  // namespace

platform::Status create_data_source_with_progress(utils::kivi::api::KiviClient& client, std::string name,
                                                  creds::Credential credential) {
    auto spinner = start_init_spinner("正在向 KivAI API 发送凭据 '" + name + "'...");
    const utils::kivi::types::PostDataSourcesRequest request{name, std::move(credential)};
    auto sent = client.post_data_sources(request);
    if (sent) {
        spinner->finish_with_message(term::err("✅ 数据源 '" + name + "' 创建成功！", kSucceeded));
        return {};
    }
    spinner->finish_with_message(term::err("❌ 创建数据源 '" + name + "' 失败", kFailed));
    // The client's message holds no secret of the request, even where the
    // service echoed one.
    const std::string& error = sent.error().outermost();
    term::print_line("");
    term::print_line("错误: " + error);
    // A plain substring search: a message containing "Data source already exists" anywhere gets
    // the yellow note instead of the advice to check credentials and network.
    if (error.find(kExistsMarker) != std::string::npos) {
        term::print_line(term::out("ℹ️ 此名称的数据源已存在于 KivAI 中。", term::yellow));
    } else {
        term::print_line("请检查您的凭据和网络连接，然后重试。");
    }
    // The returned failure carries the same message the user has just seen printed.
    return platform::fail("Failed to create data source: " + error);
}

}  // namespace kivi_cli::commands::init
