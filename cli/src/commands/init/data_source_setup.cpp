#include "commands/init/data_source_setup.hpp"

#include <utility>

#include "commands/init/connection_details.hpp"
#include "commands/init/data_source_setup_flow.hpp"
#include "platform/term/output.hpp"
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
    return [&url, &api_key](std::string name, query_engine::credentials::Credential credential) -> platform::Status {
        auto client = utils::kivi::api::KiviClient::create(url, api_key);
        if (!client) return std::unexpected(std::move(client.error()));
        return create_data_source_with_progress(*client, std::move(name), std::move(credential));
    };
}

}  // namespace

platform::Result<DataSourceSetup> run_data_source_setup(DatabaseType type, ConnectionQuestions& questions,
                                                        const std::optional<std::string>& default_name,
                                                        const DataSourceRegistration& register_data_source) {
    print_heading(type);
    auto details = ask_connection_details(type, questions, default_name);
    if (!details) return std::unexpected(std::move(details.error()));
    auto confirmed = questions.confirm(std::string(kConfirmQuestion), true);
    if (!confirmed) return std::unexpected(std::move(confirmed.error()));
    if (*confirmed) {
        if (auto registered = register_data_source(details->name, std::move(details->credential)); !registered) {
            return std::unexpected(std::move(registered.error()));
        }
    } else {
        term::print_line(term::out(skip_line(type), term::yellow));
    }
    return std::move(details->setup);
}

platform::Result<DataSourceSetup> setup_data_source(DatabaseType type, const std::string& url,
                                                    const std::string& api_key,
                                                    const std::optional<std::string>& default_name) {
    TerminalQuestions questions;
    return run_data_source_setup(type, questions, default_name, service_registration(url, api_key));
}

platform::Result<DataSourceSetup> setup_redshift(const std::string& url, const std::string& api_key,
                                                 const std::optional<std::string>& default_name) {
    return setup_data_source(DatabaseType::Redshift, url, api_key, default_name);
}

platform::Result<DataSourceSetup> setup_postgres(const std::string& url, const std::string& api_key,
                                                 const std::optional<std::string>& default_name) {
    return setup_data_source(DatabaseType::Postgres, url, api_key, default_name);
}

platform::Result<DataSourceSetup> setup_bigquery(const std::string& url, const std::string& api_key,
                                                 const std::optional<std::string>& default_name) {
    return setup_data_source(DatabaseType::BigQuery, url, api_key, default_name);
}

platform::Result<DataSourceSetup> setup_snowflake(const std::string& url, const std::string& api_key,
                                                  const std::optional<std::string>& default_name) {
    return setup_data_source(DatabaseType::Snowflake, url, api_key, default_name);
}

platform::Result<DataSourceSetup> setup_mysql(const std::string& url, const std::string& api_key,
                                              const std::optional<std::string>& default_name) {
    return setup_data_source(DatabaseType::MySql, url, api_key, default_name);
}

platform::Result<DataSourceSetup> setup_sqlserver(const std::string& url, const std::string& api_key,
                                                  const std::optional<std::string>& default_name) {
    return setup_data_source(DatabaseType::SqlServer, url, api_key, default_name);
}

platform::Result<DataSourceSetup> setup_databricks(const std::string& url, const std::string& api_key,
                                                   const std::optional<std::string>& default_name) {
    return setup_data_source(DatabaseType::Databricks, url, api_key, default_name);
}

}  // namespace kivi_cli::commands::init
