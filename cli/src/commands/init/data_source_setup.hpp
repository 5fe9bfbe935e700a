#pragma once
// Describing the project's one database and registering it with the service:
// the kind is chosen, the kind's connection details are asked, and after a
// confirmation the data source is created. The details travel only in the
// registration request; they are never printed, logged or written to disk.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "query_engine/credentials.hpp"
#include "utils/kivi/api.hpp"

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

// "选择你的数据库类型:" over the seven kinds, all visible.
platform::Result<DatabaseType> prompt_database_type();

// One per kind: asks the name and the kind's details, confirms, and registers
// the data source (unless the user declines). `default_name` is the dbt
// project's name, when there is one.
platform::Result<DataSourceSetup> setup_redshift(const std::string& url, const std::string& api_key,
                                                 const std::optional<std::string>& default_name);
platform::Result<DataSourceSetup> setup_postgres(const std::string& url, const std::string& api_key,
                                                 const std::optional<std::string>& default_name);
platform::Result<DataSourceSetup> setup_bigquery(const std::string& url, const std::string& api_key,
                                                 const std::optional<std::string>& default_name);
platform::Result<DataSourceSetup> setup_snowflake(const std::string& url, const std::string& api_key,
                                                  const std::optional<std::string>& default_name);
platform::Result<DataSourceSetup> setup_mysql(const std::string& url, const std::string& api_key,
                                              const std::optional<std::string>& default_name);
platform::Result<DataSourceSetup> setup_sqlserver(const std::string& url, const std::string& api_key,
                                                  const std::optional<std::string>& default_name);
platform::Result<DataSourceSetup> setup_databricks(const std::string& url, const std::string& api_key,
                                                   const std::optional<std::string>& default_name);

// The kind's setup operation.
platform::Result<DataSourceSetup> setup_data_source(DatabaseType type, const std::string& url,
                                                    const std::string& api_key,
                                                    const std::optional<std::string>& default_name);

// Registers the data source under a spinner and prints the outcome.
platform::Status create_data_source_with_progress(utils::kivi::api::KiviClient& client, std::string name,
                                                  query_engine::credentials::Credential credential);

}  // namespace kivi_cli::commands::init
