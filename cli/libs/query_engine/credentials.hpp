#pragma once
// Connection settings of one data source, one variant per database kind.
// Only ever written: as a JSON object tagged by its `type` key.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/json/value.hpp"
#include "platform/json/writer.hpp"

namespace query_engine::credentials {

// Postgres and SQL Server take the same settings.
struct PostgresCredentials {
    std::string host{};
    std::uint16_t port = 0;
    std::string username{};
    std::string password{};
    std::optional<std::string> jump_host{};
    std::optional<std::string> ssh_username{};
    std::optional<std::string> ssh_private_key{};
    std::string default_database{};
    std::optional<std::string> default_schema{};

    bool operator==(const PostgresCredentials&) const = default;
};

struct MySqlCredentials {
    std::string host{};
    std::uint16_t port = 0;
    std::string username{};
    std::string password{};
    std::optional<std::string> jump_host{};
    std::optional<std::string> ssh_username{};
    std::optional<std::string> ssh_private_key{};
    std::string default_database{};

    bool operator==(const MySqlCredentials&) const = default;
};

struct BigqueryCredentials {
    platform::json::Value credentials_json;  // the service-account key document, kept as it is
    std::string default_project_id{};
    std::string default_dataset_id{};

    bool operator==(const BigqueryCredentials&) const = default;
};

struct SqlServerCredentials : PostgresCredentials {
    bool operator==(const SqlServerCredentials&) const = default;
};

struct RedshiftCredentials {
    std::string host{};
    std::uint16_t port = 0;
    std::string username{};
    std::string password{};
    std::string default_database{};
    std::optional<std::string> default_schema{};

    bool operator==(const RedshiftCredentials&) const = default;
};

struct DatabricksCredentials {
    std::string host{};
    std::string api_key{};
    std::string warehouse_id{};
    std::string default_catalog{};
    std::optional<std::string> default_schema{};

    bool operator==(const DatabricksCredentials&) const = default;
};

struct SnowflakeCredentials {
    std::string account_id{};
    std::string warehouse_id{};
    std::string username{};
    std::string password{};
    std::optional<std::string> role{};
    std::string default_database{};
    std::optional<std::string> default_schema{};

    bool operator==(const SnowflakeCredentials&) const = default;
};

// Variants in tag order: postgres, mysql, bigquery, sqlserver, redshift,
// databricks, snowflake.
using Credential = std::variant<PostgresCredentials, MySqlCredentials, BigqueryCredentials, SqlServerCredentials,
                                RedshiftCredentials, DatabricksCredentials, SnowflakeCredentials>;

// "postgres", "mysql", ...
std::string_view tag(const Credential& credential);

// Writes `type` and then the variant's fields, in order, as members of the
// object the writer has open (a request record holds them beside its own keys).
void write_members(platform::json::Writer& writer, const Credential& credential);
// Writes the settings as an object of their own.
void write(platform::json::Writer& writer, const Credential& credential);

// The settings that must never be shown: passwords, the SSH private key, the
// Databricks token and every string in the BigQuery key document. Absent and
// empty ones are left out.
std::vector<std::string> secret_values(const Credential& credential);

}  // namespace query_engine::credentials
