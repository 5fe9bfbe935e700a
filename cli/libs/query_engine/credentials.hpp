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

// Each kind's kTag is the `type` the service knows it by.

// Postgres and SQL Server take the same settings.
struct PostgresCredentials {
    static constexpr std::string_view kTag = "postgres";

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
    static constexpr std::string_view kTag = "mysql";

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
    static constexpr std::string_view kTag = "bigquery";

    platform::json::Value credentials_json;  // the service-account key document, kept as it is
    std::string default_project_id{};
    std::string default_dataset_id{};

    bool operator==(const BigqueryCredentials&) const = default;
};

struct SqlServerCredentials : PostgresCredentials {
    // Hides the base's tag: a SQL Server source is never sent as a Postgres one.
    static constexpr std::string_view kTag = "sqlserver";

    bool operator==(const SqlServerCredentials&) const = default;
};

struct RedshiftCredentials {
    static constexpr std::string_view kTag = "redshift";

    std::string host{};
    std::uint16_t port = 0;
    std::string username{};
    std::string password{};
    std::string default_database{};
    std::optional<std::string> default_schema{};

    bool operator==(const RedshiftCredentials&) const = default;
};

struct DatabricksCredentials {
    static constexpr std::string_view kTag = "databricks";

    std::string host{};
    std::string api_key{};
    std::string warehouse_id{};
    std::string default_catalog{};
    std::optional<std::string> default_schema{};

    bool operator==(const DatabricksCredentials&) const = default;
};

struct SnowflakeCredentials {
    static constexpr std::string_view kTag = "snowflake";

    std::string account_id{};
    std::string warehouse_id{};
    std::string username{};
    std::string password{};
    std::optional<std::string> role{};
    std::string default_database{};
    std::optional<std::string> default_schema{};

    bool operator==(const SnowflakeCredentials&) const = default;
};

// Each alternative carries its own tag: reordering them changes nothing that is sent.
using Credential = std::variant<PostgresCredentials, MySqlCredentials, BigqueryCredentials, SqlServerCredentials,
                                RedshiftCredentials, DatabricksCredentials, SnowflakeCredentials>;

// The alternative's kTag: "postgres", "mysql", ...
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
