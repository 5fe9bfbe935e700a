/*
 * Serializes a Credential variant as a JSON object of a "type" tag followed by the fields of the
 * active alternative, and lists the secret strings it holds. std::visit dispatches to FieldWriter
 * or SecretCollector, each with one overload per alternative. SQL Server settings reuse the
 * Postgres field list. Secrets are the passwords, SSH private keys and API keys, plus every string
 * value inside BigQuery's credentials JSON.
 */
#include "query_engine/credentials.hpp"

#include <type_traits>

namespace query_engine::credentials {
namespace {

using platform::json::Writer;

// This list serves both Postgres and SQL Server, so a change here changes what both write.
void write_postgres_fields(Writer& w, const PostgresCredentials& c) {
    w.field("host", c.host);
    w.field("port", c.port);
    w.field("username", c.username);
    w.field("password", c.password);
    w.field("jump_host", c.jump_host);
    w.field("ssh_username", c.ssh_username);
    w.field("ssh_private_key", c.ssh_private_key);
    w.field("default_database", c.default_database);
    w.field("default_schema", c.default_schema);
}

struct FieldWriter {
    Writer& w;

    void operator()(const PostgresCredentials& c) const { write_postgres_fields(w, c); }
    // SqlServerCredentials binds to this PostgresCredentials parameter, so it writes the same nine
    // fields in the same order.
    void operator()(const SqlServerCredentials& c) const { write_postgres_fields(w, c); }
    void operator()(const MySqlCredentials& c) const {
        w.field("host", c.host);
        w.field("port", c.port);
        w.field("username", c.username);
        w.field("password", c.password);
        w.field("jump_host", c.jump_host);
        w.field("ssh_username", c.ssh_username);
        w.field("ssh_private_key", c.ssh_private_key);
        w.field("default_database", c.default_database);
    }
    void operator()(const BigqueryCredentials& c) const {
        w.field("credentials_json", c.credentials_json);
        w.field("default_project_id", c.default_project_id);
        w.field("default_dataset_id", c.default_dataset_id);
    }
    void operator()(const RedshiftCredentials& c) const {
        w.field("host", c.host);
        w.field("port", c.port);
        w.field("username", c.username);
        w.field("password", c.password);
        w.field("default_database", c.default_database);
        w.field("default_schema", c.default_schema);
    }
    void operator()(const DatabricksCredentials& c) const {
        w.field("host", c.host);
        w.field("api_key", c.api_key);
        w.field("warehouse_id", c.warehouse_id);
        w.field("default_catalog", c.default_catalog);
        w.field("default_schema", c.default_schema);
    }
    void operator()(const SnowflakeCredentials& c) const {
        w.field("account_id", c.account_id);
        w.field("warehouse_id", c.warehouse_id);
        w.field("username", c.username);
        w.field("password", c.password);
        w.field("role", c.role);
        w.field("default_database", c.default_database);
        w.field("default_schema", c.default_schema);
    }
};

struct SecretCollector {
    std::vector<std::string>& out;

    void add(const std::string& value) const {
        // Empty strings are skipped, so an unset value never appears as a secret.
        if (!value.empty()) out.push_back(value);
    }
    void add(const std::optional<std::string>& value) const {
        // An absent optional contributes nothing.
        if (value) add(*value);
    }
    // Generic over any alternative that has password and ssh_private_key members.
    void add_database_login(const auto& c) const {
        add(c.password);
        add(c.ssh_private_key);
    }

    void operator()(const PostgresCredentials& c) const { add_database_login(c); }
    void operator()(const SqlServerCredentials& c) const { add_database_login(c); }
    void operator()(const MySqlCredentials& c) const { add_database_login(c); }
    void operator()(const BigqueryCredentials& c) const {
        // Every string value inside the credentials JSON counts as a secret, not one named field.
        for (const auto& value : platform::json::string_values(c.credentials_json)) add(value);
    }
    void operator()(const RedshiftCredentials& c) const { add(c.password); }
    void operator()(const DatabricksCredentials& c) const { add(c.api_key); }
    void operator()(const SnowflakeCredentials& c) const { add(c.password); }
};

}  // namespace

std::string_view tag(const Credential& credential) {
    // Each alternative type must declare a static kTag; it gives the "type" value written by
    // write_members.
    return std::visit([](const auto& settings) { return std::decay_t<decltype(settings)>::kTag; }, credential);
}

void write_members(Writer& writer, const Credential& credential) {
    // "type" is written before the other fields, and no object is opened here, so a caller can put
    // these members inside an object of its own.
    writer.field("type", tag(credential));
    std::visit(FieldWriter{writer}, credential);
}

void write(Writer& writer, const Credential& credential) {
    writer.begin_object();
    write_members(writer, credential);
    writer.end_object();
}

std::vector<std::string> secret_values(const Credential& credential) {
    // Values appear in the order the overload adds them, and duplicates are kept.
    std::vector<std::string> out;
    std::visit(SecretCollector{out}, credential);
    return out;
}

}  // namespace query_engine::credentials
