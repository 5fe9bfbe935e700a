#include "query_engine/credentials.hpp"

namespace query_engine::credentials {
namespace {

using platform::json::Writer;

void write_postgres_fields(Writer& w, const PostgresCredentials& c) {
    w.key("host");
    w.string(c.host);
    w.key("port");
    w.number(c.port);
    w.key("username");
    w.string(c.username);
    w.key("password");
    w.string(c.password);
    w.key("jump_host");
    w.string_or_null(c.jump_host);
    w.key("ssh_username");
    w.string_or_null(c.ssh_username);
    w.key("ssh_private_key");
    w.string_or_null(c.ssh_private_key);
    w.key("default_database");
    w.string(c.default_database);
    w.key("default_schema");
    w.string_or_null(c.default_schema);
}

struct FieldWriter {
    Writer& w;

    void operator()(const PostgresCredentials& c) const { write_postgres_fields(w, c); }
    void operator()(const SqlServerCredentials& c) const { write_postgres_fields(w, c); }
    void operator()(const MySqlCredentials& c) const {
        w.key("host");
        w.string(c.host);
        w.key("port");
        w.number(c.port);
        w.key("username");
        w.string(c.username);
        w.key("password");
        w.string(c.password);
        w.key("jump_host");
        w.string_or_null(c.jump_host);
        w.key("ssh_username");
        w.string_or_null(c.ssh_username);
        w.key("ssh_private_key");
        w.string_or_null(c.ssh_private_key);
        w.key("default_database");
        w.string(c.default_database);
    }
    void operator()(const BigqueryCredentials& c) const {
        w.key("credentials_json");
        w.value(c.credentials_json);
        w.key("default_project_id");
        w.string(c.default_project_id);
        w.key("default_dataset_id");
        w.string(c.default_dataset_id);
    }
    void operator()(const RedshiftCredentials& c) const {
        w.key("host");
        w.string(c.host);
        w.key("port");
        w.number(c.port);
        w.key("username");
        w.string(c.username);
        w.key("password");
        w.string(c.password);
        w.key("default_database");
        w.string(c.default_database);
        w.key("default_schema");
        w.string_or_null(c.default_schema);
    }
    void operator()(const DatabricksCredentials& c) const {
        w.key("host");
        w.string(c.host);
        w.key("api_key");
        w.string(c.api_key);
        w.key("warehouse_id");
        w.string(c.warehouse_id);
        w.key("default_catalog");
        w.string(c.default_catalog);
        w.key("default_schema");
        w.string_or_null(c.default_schema);
    }
    void operator()(const SnowflakeCredentials& c) const {
        w.key("account_id");
        w.string(c.account_id);
        w.key("warehouse_id");
        w.string(c.warehouse_id);
        w.key("username");
        w.string(c.username);
        w.key("password");
        w.string(c.password);
        w.key("role");
        w.string_or_null(c.role);
        w.key("default_database");
        w.string(c.default_database);
        w.key("default_schema");
        w.string_or_null(c.default_schema);
    }
};

}  // namespace

std::string_view tag(const Credential& credential) {
    static constexpr std::string_view tags[] = {"postgres",  "mysql",      "bigquery", "sqlserver",
                                                "redshift", "databricks", "snowflake"};
    return tags[credential.index()];
}

void write_members(Writer& writer, const Credential& credential) {
    writer.key("type");
    writer.string(tag(credential));
    std::visit(FieldWriter{writer}, credential);
}

void write(Writer& writer, const Credential& credential) {
    writer.begin_object();
    write_members(writer, credential);
    writer.end_object();
}

}  // namespace query_engine::credentials
