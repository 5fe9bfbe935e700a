/*
 * Runs the setup of one data source: a heading for the kind, the kind's questions through the
 * ConnectionQuestions seam, a confirmation, and then either registration with the service or a
 * note that it was skipped. setup_data_source pairs the terminal questions with a registration
 * that builds a client per call, while run_data_source_setup holds the flow itself so both seams
 * can be replaced. The credential is moved into the registration call, and only the setup record
 * is returned to the caller. The spinner-wrapped registration call and the database-kind menu live
 * here too.
 */
#include "commands/init/data_source_setup.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/init/prompts.hpp"
#include "platform/term/output.hpp"
#include "platform/term/prompt.hpp"
#include "platform/term/style.hpp"

namespace kivi_cli::commands::init {
namespace {

namespace term = platform::term;

constexpr term::Style kHeadingStyle = term::bold_green;
constexpr std::string_view kConfirmQuestion = "\n确认连接详细信息并创建此数据源?";

std::string_view heading_word(DatabaseType type) {
    // Postgres introduces itself by its full name.
    return type == DatabaseType::Postgres ? "PostgreSQL" : display_name(type);
}

std::string_view skip_line(DatabaseType type) {
    switch (type) {
        case DatabaseType::Redshift:
        case DatabaseType::Postgres: return "ℹ️ 跳过 Kivi Cloud 中的数据源创建.";
        default: return "ℹ️ 跳过 KivAI Cloud 中的数据源创建.";
    }
}

void print_heading(DatabaseType type) {
    if (type == DatabaseType::Redshift) term::print_line("");
    term::print_line(term::out("设置 " + std::string(heading_word(type)) + " 连接...", kHeadingStyle));
}

// The registration on the service at `url`, under the user's key.
DataSourceRegistration service_registration(const std::string& url, const std::string& api_key) {
    // The lambda captures url and api_key by reference, so both strings must outlive the returned
    // function. setup_data_source meets this by using the function within a single call.
    return [&url, &api_key](const std::string& name,
                            query_engine::credentials::Credential credential) -> platform::Status {
        // A client is created for each registration. If creating it fails, the registration ends
        // with that error before any spinner is shown.
        auto client = utils::kivi::api::KiviClient::create(url, api_key);
        if (!client) return std::unexpected(std::move(client.error()));
        return create_data_source_with_progress(*client, name, std::move(credential));
    };
}

}  // namespace

platform::Result<DataSourceSetup> run_data_source_setup(DatabaseType type, ConnectionQuestions& questions,
                                                        const std::optional<std::string>& default_name,
                                                        const DataSourceRegistration& register_data_source) {
    print_heading(type);
    // Any failed question, the name included, ends the setup before the confirmation is asked, and
    // nothing is registered.
    auto details = ask_connection_details(type, questions, default_name);
    if (!details) return std::unexpected(std::move(details.error()));
    // Yes is the default answer. An error from the prompt itself is passed on, which is different
    // from a plain no.
    auto confirmed = questions.confirm(std::string(kConfirmQuestion), true);
    if (!confirmed) return std::unexpected(std::move(confirmed.error()));
    // Declining still returns the setup, so the project file records the data source even though
    // the service was never asked to create it.
    if (*confirmed) {
        if (auto registered = register_data_source(details->name, std::move(details->credential)); !registered) {
            return std::unexpected(std::move(registered.error()));
        }
    } else {
        term::print_line(term::out(skip_line(type), term::yellow));
    }
    // The credential was moved out above; only the setup part is read after that.
    return std::move(details->setup);
}

platform::Result<DataSourceSetup> setup_data_source(DatabaseType type, const std::string& url,
                                                    const std::string& api_key,
                                                    const std::optional<std::string>& default_name) {
    TerminalQuestions questions;
    return run_data_source_setup(type, questions, default_name, service_registration(url, api_key));
}

namespace {

namespace creds = query_engine::credentials;

constexpr term::Style kSucceeded = term::bold_green;
constexpr term::Style kFailed = term::bold_red;
constexpr std::string_view kExistsMarker = "Data source already exists";

}  // namespace

platform::Status create_data_source_with_progress(utils::kivi::api::KiviClient& client, const std::string& name,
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
    // service echoed one. What the service said is read as it came: masking
    // a password such as "source" must not hide the marker.
    const std::string& error = sent.error().error.outermost();
    term::print_line("");
    term::print_line("错误: " + error);
    // For example, an answer containing "Data source already exists" prints the yellow note. The
    // returned failure carries the client's error in either case.
    if (sent.error().answer.find(kExistsMarker) != std::string::npos) {
        term::print_line(term::out("ℹ️ 此名称的数据源已存在于 KivAI 中。", term::yellow));
    } else {
        term::print_line("请检查您的凭据和网络连接，然后重试。");
    }
    return platform::fail("Failed to create data source: " + error);
}

// Maps the chosen index back through the same vector the names were built from, so the shown name
// and the returned kind match.
platform::Result<DatabaseType> prompt_database_type() {
    const std::vector<DatabaseType> types = database_types_in_display_order();
    std::vector<std::string> names;
    names.reserve(types.size());
    for (DatabaseType type : types) names.emplace_back(display_name(type));
    // Every kind fits on the one page.
    auto chosen = platform::term::select("选择你的数据库类型:", std::move(names), std::nullopt, types.size());
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    // Using .at means an index past the end would throw rather than read outside the vector.
    return types.at(*chosen);
}

}  // namespace kivi_cli::commands::init
