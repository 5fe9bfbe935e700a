/*
 * Checks three functions of the credential variant against exact expected values: `write` (JSON
 * text), `tag` (kind name) and `secret_values` (the strings treated as secret). The JSON cases
 * compare whole strings, so they fix key order, the "type" key coming first, `null` for unset
 * optional fields, which keys each kind omits, and string escaping. The tag tests read each
 * alternative's `kTag` through an index sequence, so they cover every alternative wherever it sits
 * in the variant. The secret cases fix which fields count as secret for each kind, and in what
 * order they are returned.
 */
#include "query_engine/credentials.hpp"

#include <cstddef>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

namespace unit_query_engine_credentials_test {

namespace {

namespace qe = query_engine::credentials;

// Runs `qe::write` into a fresh writer and takes its text; `w` is moved from and not used after.
std::string written(const qe::Credential& credential) {
    platform::json::Writer w;
    qe::write(w, credential);
    return std::move(w).str();
}

// Leaves every optional field unset. It is reused as the base of the SQL Server case, which is why
// that case's JSON matches the Postgres one except for the tag.
qe::PostgresCredentials postgres_without_options() {
    return {.host = "db.test", .port = 5432, .username = "u", .password = "p", .default_database = "shop"};
}

struct WriteCase {
    const char* name;
    qe::Credential credential;
    std::string json;
    // Prints only the case name, so gtest failure output names the case instead of dumping the
    // variant's bytes.
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class CredentialJson : public testing::TestWithParam<WriteCase> {};

TEST_P(CredentialJson, TagFirstThenFieldsInOrder) { EXPECT_EQ(written(GetParam().credential), GetParam().json); }

INSTANTIATE_TEST_SUITE_P(
    Cases, CredentialJson,
    testing::Values(
        WriteCase{"PostgresWithoutOptions", postgres_without_options(),
                  R"({"type":"postgres","host":"db.test","port":5432,"username":"u","password":"p",)"
                  R"("jump_host":null,"ssh_username":null,"ssh_private_key":null,"default_database":"shop",)"
                  R"("default_schema":null})"},
        WriteCase{"PostgresWithEverything",
                  qe::PostgresCredentials{.host = "h",
                                          .port = 1,
                                          .username = "u",
                                          .password = "p\"w",
                                          .jump_host = "j",
                                          .ssh_username = "s",
                                          .ssh_private_key = "-----K-----\n",
                                          .default_database = "d",
                                          .default_schema = "public"},
                  R"({"type":"postgres","host":"h","port":1,"username":"u","password":"p\"w","jump_host":"j",)"
                  R"("ssh_username":"s","ssh_private_key":"-----K-----\n","default_database":"d",)"
                  R"("default_schema":"public"})"},
        WriteCase{"SqlServerHasThePostgresFields", qe::SqlServerCredentials{postgres_without_options()},
                  R"({"type":"sqlserver","host":"db.test","port":5432,"username":"u","password":"p",)"
                  R"("jump_host":null,"ssh_username":null,"ssh_private_key":null,"default_database":"shop",)"
                  R"("default_schema":null})"},
        WriteCase{
            "MysqlHasNoDefaultSchema",
            qe::MySqlCredentials{.host = "m", .port = 3306, .username = "u", .password = "p", .default_database = "d"},
            R"({"type":"mysql","host":"m","port":3306,"username":"u","password":"p","jump_host":null,)"
            R"("ssh_username":null,"ssh_private_key":null,"default_database":"d"})"},
        WriteCase{"PortZero", qe::RedshiftCredentials{.host = "r", .port = 0, .default_database = "d"},
                  R"({"type":"redshift","host":"r","port":0,"username":"","password":"","default_database":"d",)"
                  R"("default_schema":null})"},
        WriteCase{"PortMax",
                  qe::RedshiftCredentials{.host = "r", .port = 65535, .default_database = "d", .default_schema = "s"},
                  R"({"type":"redshift","host":"r","port":65535,"username":"","password":"","default_database":"d",)"
                  R"("default_schema":"s"})"},
        WriteCase{
            "BigqueryKeyNestedUnchanged",
            qe::BigqueryCredentials{.credentials_json = *platform::json::Value::parse(
                                        R"({ "type": "service_account", "z": [1, 2.5, null], "a": {"k": "v\u00e9"} })"),
                                    .default_project_id = "p",
                                    .default_dataset_id = "d"},
            R"({"type":"bigquery","credentials_json":{"type":"service_account","z":[1,2.5,null],)"
            R"("a":{"k":"vé"}},"default_project_id":"p","default_dataset_id":"d"})"},
        WriteCase{
            "Databricks",
            qe::DatabricksCredentials{.host = "dbc.test", .api_key = "t", .warehouse_id = "w", .default_catalog = "c"},
            R"({"type":"databricks","host":"dbc.test","api_key":"t","warehouse_id":"w",)"
            R"("default_catalog":"c","default_schema":null})"},
        WriteCase{"Snowflake",
                  qe::SnowflakeCredentials{.account_id = "a",
                                           .warehouse_id = "w",
                                           .username = "u",
                                           .password = "p",
                                           .role = "r",
                                           .default_database = "d"},
                  R"({"type":"snowflake","account_id":"a","warehouse_id":"w","username":"u","password":"p",)"
                  R"("role":"r","default_database":"d","default_schema":null})"}),
    [](const auto& info) { return info.param.name; });

// `tag` depends only on the alternative's type, so a default-constructed value of each kind is
// enough.
TEST(CredentialTag, NamesEveryKind) {
    EXPECT_EQ(qe::tag(qe::PostgresCredentials{}), "postgres");
    EXPECT_EQ(qe::tag(qe::MySqlCredentials{}), "mysql");
    EXPECT_EQ(qe::tag(qe::BigqueryCredentials{}), "bigquery");
    EXPECT_EQ(qe::tag(qe::SqlServerCredentials{}), "sqlserver");
    EXPECT_EQ(qe::tag(qe::RedshiftCredentials{}), "redshift");
    EXPECT_EQ(qe::tag(qe::DatabricksCredentials{}), "databricks");
    EXPECT_EQ(qe::tag(qe::SnowflakeCredentials{}), "snowflake");
}

// Expands `kTag` of each alternative into a set; tags that are equal collapse into one entry.
template <std::size_t... I>
std::set<std::string_view> tags_of_every_alternative(std::index_sequence<I...>) {
    return {std::variant_alternative_t<I, qe::Credential>::kTag...};
}

// The tags are the protocol: one per alternative, none shared, none new
// without this list changing, wherever an alternative stands in the variant.
TEST(CredentialTag, EveryAlternativeHasADistinctKnownTag) {
    constexpr std::size_t kinds = std::variant_size_v<qe::Credential>;
    const std::set<std::string_view> expected = {"bigquery", "databricks", "mysql",    "postgres",
                                                 "redshift", "snowflake",  "sqlserver"};
    // The set can only reach this size if no two alternatives share a tag.
    EXPECT_EQ(kinds, expected.size());
    EXPECT_EQ(tags_of_every_alternative(std::make_index_sequence<kinds>{}), expected);
}

// Host, usernames (including `ssh_username`) and roles are never returned; passwords come before
// SSH keys. BigQuery returns every string value of the key file in document order, including array
// elements, and skips numbers (the `n: 4` entry). An empty password yields no entry.
TEST(CredentialSecrets, AreThePasswordsTheKeysAndTheTokens) {
    struct Case {
        const char* name;
        qe::Credential credential;
        std::vector<std::string> secrets;
    };
    // A copy of the base fixture, so the plain "postgres" case still has no key.
    qe::PostgresCredentials with_ssh_key = postgres_without_options();
    with_ssh_key.ssh_private_key = "ssh-key";
    with_ssh_key.ssh_username = "jump-user";
    qe::SqlServerCredentials sqlserver;
    sqlserver.password = "sa-pw";
    qe::BigqueryCredentials bigquery;
    bigquery.credentials_json = *platform::json::Value::parse(
        R"({"type":"service_account","private_key":"-----K\n-----","client_id":"123","n":4,"list":["x"]})");
    bigquery.default_project_id = "project";
    const std::vector<Case> cases = {
        {"postgres", postgres_without_options(), {"p"}},
        {"postgres with an SSH key", with_ssh_key, {"p", "ssh-key"}},
        {"mysql", qe::MySqlCredentials{.host = "h", .password = "my-pw", .ssh_private_key = "k"}, {"my-pw", "k"}},
        {"sqlserver", sqlserver, {"sa-pw"}},
        {"redshift", qe::RedshiftCredentials{.host = "h", .username = "u", .password = "rs-pw"}, {"rs-pw"}},
        {"databricks", qe::DatabricksCredentials{.host = "h", .api_key = "dapi"}, {"dapi"}},
        {"snowflake", qe::SnowflakeCredentials{.username = "u", .password = "sf-pw", .role = "r"}, {"sf-pw"}},
        {"bigquery: every string of the key file", bigquery, {"service_account", "-----K\n-----", "123", "x"}},
        {"an empty password", qe::RedshiftCredentials{}, {}},
    };
    // The streamed name tells which case failed, since the loop runs them all in one test.
    for (const auto& c : cases) EXPECT_EQ(qe::secret_values(c.credential), c.secrets) << c.name;
}

}  // namespace

}  // namespace unit_query_engine_credentials_test
