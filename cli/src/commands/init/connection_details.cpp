/*
 * Turns a database type into a finished set of connection details by putting one question after
 * another to a ConnectionQuestions object. The Asking wrapper carries the first failure and stops
 * all later questions, so each per-type function can be written as plain assignments and hands its
 * result to Asking::details, which gives that failure or the details built from the answers.
 * TerminalQuestions is the terminal-backed implementation, forwarding to the prompt helpers;
 * display_name and database_types_in_display_order give the names and the order in which the types
 * are offered.
 */
#include "commands/init/connection_details.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "commands/init/prompts.hpp"
#include "platform/fs.hpp"
#include "platform/term/prompt.hpp"
#include "platform/utf8.hpp"

namespace kivi_cli::commands::init {

namespace {

// Each enumerator appears once; the seven display names differ, so the stable sort never needs
// this order to break a tie.
constexpr std::array kAllTypes = {DatabaseType::Redshift,  DatabaseType::Postgres, DatabaseType::BigQuery,
                                  DatabaseType::Snowflake, DatabaseType::MySql,    DatabaseType::SqlServer,
                                  DatabaseType::Databricks};

}  // namespace

std::string_view display_name(DatabaseType type) {
    switch (type) {
        case DatabaseType::Redshift: return "Redshift";
        case DatabaseType::Postgres: return "Postgres";
        case DatabaseType::BigQuery: return "BigQuery";
        case DatabaseType::Snowflake: return "Snowflake";
        case DatabaseType::MySql: return "MySQL/MariaDB";
        case DatabaseType::SqlServer: return "SQL Server";
        case DatabaseType::Databricks: return "Databricks";
    }
    // Reached only for a value outside the enumerators, which gets an empty name.
    return {};
}

// Comparing first bytes, 'B' < 'D' < 'M' < 'P' < 'R' < 'S', and between the two names starting
// with S, 'Q' (0x51) sorts before 'n' (0x6E).
std::vector<DatabaseType> database_types_in_display_order() {
    std::vector<DatabaseType> types(kAllTypes.begin(), kAllTypes.end());
    // Byte order, as the names are spelled: "SQL Server" comes before "Snowflake".
    std::stable_sort(types.begin(), types.end(),
                     [](DatabaseType a, DatabaseType b) { return display_name(a) < display_name(b); });
    return types;
}

// A read failure reports only the outermost part of the error chain, a parse failure the parser's
// own text.
platform::Result<platform::json::Value> read_bigquery_key_file(const std::string& path) {
    auto text = platform::fs::read_text(path);
    if (!text) return platform::fail("读取凭据文件 '" + path + "' 失败: " + text.error().outermost());
    // The reader's messages name positions only, never the key's contents.
    auto value = platform::json::Value::parse(*text);
    if (!value) return platform::fail("无效的 JSON 在凭据文件 '" + path + "': " + value.error().text());
    return std::move(*value);
}

platform::Result<std::string> TerminalQuestions::name(std::string label, std::optional<std::string> default_name) {
    return prompt_validated_name(std::move(label), std::move(default_name));
}

platform::Result<std::string> TerminalQuestions::required_text(std::string label, std::optional<std::string> help) {
    return prompt_required_text(std::move(label), std::move(help));
}

// The default answer arrives as text and is handed to a prompt that gives back a 16-bit number.
platform::Result<std::uint16_t> TerminalQuestions::port(std::string label, std::string default_answer,
                                                        std::string help) {
    return prompt_u16_with_default(std::move(label), std::move(default_answer), std::move(help));
}

platform::Result<std::string> TerminalQuestions::secret(std::string label) { return prompt_password(std::move(label)); }

// No default answer is offered; the answer must pass credentials_path_validator before it is
// returned.
platform::Result<std::string> TerminalQuestions::existing_file(std::string label, std::string help) {
    return platform::term::text(std::move(label), std::nullopt, std::move(help),
                                {[](const std::string& answer) { return credentials_path_validator(answer); }});
}

// Neither default nor help is given, so an empty answer comes back as an empty string, which
// Asking::optional turns into none.
platform::Result<std::string> TerminalQuestions::optional_text(std::string label) {
    return platform::term::text(std::move(label));
}

platform::Result<bool> TerminalQuestions::confirm(std::string question, bool default_answer) {
    return platform::term::confirm(std::move(question), default_answer);
}

namespace {

namespace creds = query_engine::credentials;

constexpr std::string_view kNameLabel = "输入此数据源的唯一名称:";
constexpr std::string_view kServerHostExample = "示例: localhost 或 db.example.com";

// Asks one question after the other until one fails; after that nothing more
// is asked, and the failure is what the asking gives.
class Asking {
public:
    // Only a reference is kept, so the questions object must outlive the Asking.
    explicit Asking(ConnectionQuestions& questions) : questions_(questions) {}

    std::string name(std::string_view label, const std::optional<std::string>& default_name) {
        return take([&] { return questions_.name(std::string(label), default_name); });
    }
    std::string required(std::string label, std::optional<std::string> help = std::nullopt) {
        return take([&] { return questions_.required_text(std::move(label), std::move(help)); });
    }
    std::uint16_t port(std::string label, std::string default_answer, std::string help) {
        return take([&] { return questions_.port(std::move(label), std::move(default_answer), std::move(help)); });
    }
    std::string secret(std::string label) {
        return take([&] { return questions_.secret(std::move(label)); });
    }
    // An answer left blank is no answer; any other is kept as typed.
    std::optional<std::string> optional(std::string label) {
        // The blank test trims, but the kept answer is not trimmed.
        std::string answer = take([&] { return questions_.optional_text(std::move(label)); });
        if (platform::unicode::trim_white_space(answer).empty()) return std::nullopt;
        return answer;
    }
    // The key file is read as soon as its path is known, before anything else is asked.
    platform::json::Value key_file(std::string label, std::string help) {
        // If the path question fails, the second take sees the stored error and returns without
        // reading, so no file is opened for a failed answer.
        const std::string path = take([&] { return questions_.existing_file(std::move(label), std::move(help)); });
        return take([&] { return read_bigquery_key_file(path); });
    }

    platform::Result<ConnectionDetails> details(std::string name, creds::Credential credential, std::string database,
                                                std::optional<std::string> schema) {
        // The stored failure wins over every answer, so the caller receives the first error and
        // the placeholder answers gathered after it are dropped.
        if (error_) return std::unexpected(std::move(*error_));
        // The setup takes a copy of the name before the next line moves it into the details, which
        // need it too.
        DataSourceSetup setup{name, std::move(database), std::move(schema)};
        return ConnectionDetails{std::move(name), std::move(credential), std::move(setup)};
    }

private:
    // The return type is the value type of the Result that ask gives, such as std::string for a
    // text question.
    template <class Ask>
    auto take(Ask ask) -> typename decltype(ask())::value_type {
        // After a failure ask is never called, so no more prompts appear, and a value-initialized
        // placeholder is returned: an empty string, port 0 or a default-constructed value.
        if (error_) return {};
        auto answer = ask();
        if (!answer) {
            error_ = std::move(answer.error());
            return {};
        }
        return std::move(*answer);
    }

    ConnectionQuestions& questions_;
    std::optional<platform::Error> error_;
};

// Database and schema for the setup are the default database and schema answered for the
// credentials.
platform::Result<ConnectionDetails> ask_redshift(Asking& ask, const std::optional<std::string>& default_name) {
    std::string name = ask.name("Enter a unique name for this data source:", default_name);
    creds::RedshiftCredentials c;
    c.host = ask.required("输入 Redshift 主机:", "示例: my-cluster.abc123xyz789.us-east-1.redshift.amazonaws.com");
    c.port = ask.port("输入 Redshift 端口:", "5439", "默认 Redshift 端口是 5439");
    c.username = ask.required("输入 Redshift 用户名:");
    c.password = ask.secret("输入 Redshift 密码:");
    c.default_database = ask.required("输入默认 Redshift 数据库:");
    c.default_schema = ask.required("输入默认 Redshift 模式:");
    // Copied out before c is moved in the call below, since the order in which call arguments are
    // evaluated is unspecified and c could be read after being moved from.
    std::string database = c.default_database;
    std::optional<std::string> schema = c.default_schema;
    return ask.details(std::move(name), std::move(c), std::move(database), std::move(schema));
}

// Postgres and SQL Server ask the same questions of the same settings.
template <class Credentials>
platform::Result<ConnectionDetails> ask_server(Asking& ask, const std::optional<std::string>& default_name,
                                               std::string_view kind, std::string_view host_example,
                                               std::string_view default_port) {
    // Each label is the kind spliced into one shared wording, and the default port serves both as
    // the prefilled answer and in the help text.
    const std::string k(kind);
    std::string name = ask.name(kNameLabel, default_name);
    Credentials c;
    c.host = ask.required("输入 " + k + " 主机:", std::string(host_example));
    c.port = ask.port("输入 " + k + " 端口:", std::string(default_port),
                      "默认 " + k + " 端口是 " + std::string(default_port));
    c.username = ask.required("输入 " + k + " 用户名:");
    c.password = ask.secret("输入 " + k + " 密码:");
    c.default_database = ask.required("输入默认 " + k + " 数据库名称:");
    c.default_schema = ask.required("输入默认 " + k + " 模式:");
    std::string database = c.default_database;
    std::optional<std::string> schema = c.default_schema;
    return ask.details(std::move(name), std::move(c), std::move(database), std::move(schema));
}

// Only a database is asked for, so the setup gets no schema.
platform::Result<ConnectionDetails> ask_mysql(Asking& ask, const std::optional<std::string>& default_name) {
    std::string name = ask.name(kNameLabel, default_name);
    creds::MySqlCredentials c;
    c.host = ask.required("输入 MySQL/MariaDB 主机:", std::string(kServerHostExample));
    c.port = ask.port("输入 MySQL/MariaDB 端口:", "3306", "默认 MySQL/MariaDB 端口是 3306");
    c.username = ask.required("输入 MySQL/MariaDB 用户名:");
    c.password = ask.secret("输入 MySQL/MariaDB 密码:");
    c.default_database = ask.required("输入默认 MySQL/MariaDB 数据库名称:");
    std::string database = c.default_database;
    return ask.details(std::move(name), std::move(c), std::move(database), std::nullopt);
}

// The project id becomes the setup's database and the dataset id its schema; the key file is read
// and parsed while asking, so an unreadable or non-JSON file fails the whole asking.
platform::Result<ConnectionDetails> ask_bigquery(Asking& ask, const std::optional<std::string>& default_name) {
    std::string name = ask.name(kNameLabel, default_name);
    creds::BigqueryCredentials c;
    c.default_project_id = ask.required("输入默认 Google Cloud 项目 ID:", "示例: my-project-123456");
    c.default_dataset_id = ask.required("输入默认 BigQuery 数据集 ID:");
    c.credentials_json = ask.key_file("输入您的凭据 JSON 文件的路径:", "示例: /path/to/credentials.json");
    std::string database = c.default_project_id;
    std::optional<std::string> schema = c.default_dataset_id;
    return ask.details(std::move(name), std::move(c), std::move(database), std::move(schema));
}

// The role may be left blank and is then stored as none; the database and schema questions still
// follow it.
platform::Result<ConnectionDetails> ask_snowflake(Asking& ask, const std::optional<std::string>& default_name) {
    std::string name = ask.name(kNameLabel, default_name);
    creds::SnowflakeCredentials c;
    c.account_id = ask.required("输入 Snowflake 账户标识:", "示例: xy12345.us-east-1");
    c.warehouse_id = ask.required("输入 Snowflake 仓库名称:", "示例: COMPUTE_WH");
    c.username = ask.required("输入 Snowflake 用户名:");
    c.password = ask.secret("输入 Snowflake 密码:");
    c.role = ask.optional("输入 Snowflake 角色 (可选):");
    c.default_database = ask.required("输入默认 Snowflake 数据库名称:");
    c.default_schema = ask.required("输入默认 Snowflake 模式:");
    std::string database = c.default_database;
    std::optional<std::string> schema = c.default_schema;
    return ask.details(std::move(name), std::move(c), std::move(database), std::move(schema));
}

// The catalog answer becomes the setup's database and the schema answer its schema.
platform::Result<ConnectionDetails> ask_databricks(Asking& ask, const std::optional<std::string>& default_name) {
    std::string name = ask.name(kNameLabel, default_name);
    creds::DatabricksCredentials c;
    c.host = ask.required("输入 Databricks 主机:", "示例: dbc-a1b2c3d4-e5f6.cloud.databricks.com");
    c.api_key = ask.secret("输入 Databricks API 密钥 (Personal Access Token):");
    // The warehouse's whole HTTP path, slashes and all.
    c.warehouse_id = ask.required("输入 Databricks SQL Warehouse HTTP 路径:", "示例: /sql/1.0/warehouses/xxxxxxxxxxxx");
    c.default_catalog = ask.required("输入默认 Databricks 目录:");
    c.default_schema = ask.required("输入默认 Databricks 模式:");
    std::string database = c.default_catalog;
    std::optional<std::string> schema = c.default_schema;
    return ask.details(std::move(name), std::move(c), std::move(database), std::move(schema));
}

}  // namespace

// A new Asking is made for each call, so a failure from an earlier call has no effect here.
platform::Result<ConnectionDetails> ask_connection_details(DatabaseType type, ConnectionQuestions& questions,
                                                           const std::optional<std::string>& default_name) {
    Asking ask(questions);
    switch (type) {
        case DatabaseType::Redshift: return ask_redshift(ask, default_name);
        case DatabaseType::Postgres:
            // The two server kinds share ask_server and differ only in the label word, host
            // example and default port, 5432 and 1433.
            return ask_server<creds::PostgresCredentials>(ask, default_name, "PostgreSQL", kServerHostExample, "5432");
        case DatabaseType::BigQuery: return ask_bigquery(ask, default_name);
        case DatabaseType::Snowflake: return ask_snowflake(ask, default_name);
        case DatabaseType::MySql: return ask_mysql(ask, default_name);
        case DatabaseType::SqlServer:
            return ask_server<creds::SqlServerCredentials>(ask, default_name, "SQL Server",
                                                           "示例: myserver.database.windows.net 或 localhost", "1433");
        case DatabaseType::Databricks: return ask_databricks(ask, default_name);
    }
    // Reached only for a value outside the enumerators.
    return platform::fail("unknown database type");
}

}  // namespace kivi_cli::commands::init
