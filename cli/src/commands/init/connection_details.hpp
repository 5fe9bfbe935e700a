#pragma once
// The data source a project reads from, as init asks for it: the database
// kinds, the questions each kind asks (as one seam: on the terminal they are
// the prompts of prompts.hpp; tests answer them from a script), and what the
// answers make: the data-source name, the connection settings sent to the
// service, and what the project file records. A BigQuery key file is read
// whole and parsed as one JSON value of any shape, which is sent as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/json/value.hpp"
#include "query_engine/credentials.hpp"

namespace kivi_cli::commands::init {

enum class DatabaseType { Redshift, Postgres, BigQuery, Snowflake, MySql, SqlServer, Databricks };

std::string_view display_name(DatabaseType type);
// The seven kinds in the order offered: by display name, byte by byte.
std::vector<DatabaseType> database_types_in_display_order();

// What the project file records of the data source.
struct DataSourceSetup {
    std::string data_source_name;
    std::string database;
    std::optional<std::string> schema;
};

// The questions a data-source setup asks, as one seam.
class ConnectionQuestions {
public:
    virtual ~ConnectionQuestions() = default;

    // The data-source name (prompt_validated_name).
    virtual platform::Result<std::string> name(std::string label, std::optional<std::string> default_name) = 0;
    // A required answer (prompt_required_text).
    virtual platform::Result<std::string> required_text(std::string label, std::optional<std::string> help) = 0;
    // A port number with a default (prompt_u16_with_default).
    virtual platform::Result<std::uint16_t> port(std::string label, std::string default_answer, std::string help) = 0;
    // A masked answer (prompt_password).
    virtual platform::Result<std::string> secret(std::string label) = 0;
    // The path of a file that must exist (credentials_path_validator).
    virtual platform::Result<std::string> existing_file(std::string label, std::string help) = 0;
    // Free text that may be left empty.
    virtual platform::Result<std::string> optional_text(std::string label) = 0;
    // Yes or no.
    virtual platform::Result<bool> confirm(std::string question, bool default_answer) = 0;
};

// The questions asked on the terminal.
class TerminalQuestions final : public ConnectionQuestions {
public:
    platform::Result<std::string> name(std::string label, std::optional<std::string> default_name) override;
    platform::Result<std::string> required_text(std::string label, std::optional<std::string> help) override;
    platform::Result<std::uint16_t> port(std::string label, std::string default_answer, std::string help) override;
    platform::Result<std::string> secret(std::string label) override;
    platform::Result<std::string> existing_file(std::string label, std::string help) override;
    platform::Result<std::string> optional_text(std::string label) override;
    platform::Result<bool> confirm(std::string question, bool default_answer) override;
};

// The service-account key file of a BigQuery data source, read as JSON.
// Fails with "读取凭据文件 '{path}' 失败: {error}" when the file cannot be read
// and "无效的 JSON 在凭据文件 '{path}': {error}" when it is not JSON.
platform::Result<platform::json::Value> read_bigquery_key_file(const std::string& path);

// The data-source name, the connection settings and what kiv.yml records.
struct ConnectionDetails {
    std::string name;
    query_engine::credentials::Credential credential;
    DataSourceSetup setup;
};

// Asks the name (offering `default_name`) and then the kind's questions in
// order. The first question that fails ends the asking with its error.
platform::Result<ConnectionDetails> ask_connection_details(DatabaseType type, ConnectionQuestions& questions,
                                                           const std::optional<std::string>& default_name);

}  // namespace kivi_cli::commands::init
