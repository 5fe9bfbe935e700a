#include "commands/init/connection_details.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_tree.hpp"
#include "unit/commands/init/scripted_questions.hpp"
#include "utils/kivi/types.hpp"

namespace unit_commands_init_connection_details_test {

namespace {

namespace init = kivi_cli::commands::init;
using init::DatabaseType;
using init_test::ScriptedQuestions;

constexpr const char* kKeyFile = "@KEY_FILE@";
constexpr const char* kKeyDocument = R"({ "type": "service_account", "project_id": "p",
  "private_key": "-----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----\n" })";

std::string body_of(const init::ConnectionDetails& details) {
    return kivi_cli::utils::kivi::types::to_json(
        kivi_cli::utils::kivi::types::PostDataSourcesRequest{details.name, details.credential});
}

struct KindCase {
    const char* name;
    DatabaseType type;
    std::vector<std::optional<std::string>> answers;
    std::vector<std::string> asked;
    std::string body;
    init::DataSourceSetup setup;
    friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
};

class ConnectionDetailsPerKind : public testing::TestWithParam<KindCase> {};

TEST_P(ConnectionDetailsPerKind, AsksTheKindsQuestionsAndBuildsTheRequestBody) {
    const auto& c = GetParam();
    test_support::TempTree tree;
    const std::string key_file = tree.file("key file.json", kKeyDocument).string();
    std::vector<std::optional<std::string>> answers = c.answers;
    for (auto& answer : answers) {
        if (answer == kKeyFile) answer = key_file;
    }
    ScriptedQuestions questions(answers);

    auto details = init::ask_connection_details(c.type, questions, "jaffle_shop");

    ASSERT_TRUE(details) << details.error().outermost();
    EXPECT_EQ(questions.asked(), c.asked);
    EXPECT_EQ(body_of(*details), c.body);
    EXPECT_EQ(details->setup.data_source_name, c.setup.data_source_name);
    EXPECT_EQ(details->setup.database, c.setup.database);
    EXPECT_EQ(details->setup.schema, c.setup.schema);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ConnectionDetailsPerKind,
    testing::Values(
        KindCase{"Redshift",
                 DatabaseType::Redshift,
                 {"warehouse", "redshift.example.com", "", "analyst", " p@ss \"word\" ", "dev", " analytics "},
                 {"name|Enter a unique name for this data source:|jaffle_shop|-",
                  "required|输入 Redshift 主机:|-|示例: my-cluster.abc123xyz789.us-east-1.redshift.amazonaws.com",
                  "port|输入 Redshift 端口:|5439|默认 Redshift 端口是 5439", "required|输入 Redshift 用户名:|-|-",
                  "secret|输入 Redshift 密码:|-|-", "required|输入默认 Redshift 数据库:|-|-",
                  "required|输入默认 Redshift 模式:|-|-"},
                 R"({"name":"warehouse","type":"redshift","host":"redshift.example.com","port":5439,)"
                 R"("username":"analyst","password":" p@ss \"word\" ","default_database":"dev",)"
                 R"("default_schema":" analytics "})",
                 {"warehouse", "dev", " analytics "}},
        KindCase{"Postgres",
                 DatabaseType::Postgres,
                 {"jaffle_shop", "localhost", "5433", "postgres", "pw", "analytics", "public"},
                 {"name|输入此数据源的唯一名称:|jaffle_shop|-",
                  "required|输入 PostgreSQL 主机:|-|示例: localhost 或 db.example.com",
                  "port|输入 PostgreSQL 端口:|5432|默认 PostgreSQL 端口是 5432", "required|输入 PostgreSQL 用户名:|-|-",
                  "secret|输入 PostgreSQL 密码:|-|-", "required|输入默认 PostgreSQL 数据库名称:|-|-",
                  "required|输入默认 PostgreSQL 模式:|-|-"},
                 R"({"name":"jaffle_shop","type":"postgres","host":"localhost","port":5433,"username":"postgres",)"
                 R"("password":"pw","jump_host":null,"ssh_username":null,"ssh_private_key":null,)"
                 R"("default_database":"analytics","default_schema":"public"})",
                 {"jaffle_shop", "analytics", "public"}},
        KindCase{"BigQuery",
                 DatabaseType::BigQuery,
                 {"bq", "my-project-123456", "analytics", kKeyFile},
                 {"name|输入此数据源的唯一名称:|jaffle_shop|-",
                  "required|输入默认 Google Cloud 项目 ID:|-|示例: my-project-123456",
                  "required|输入默认 BigQuery 数据集 ID:|-|-",
                  "file|输入您的凭据 JSON 文件的路径:|-|示例: /path/to/credentials.json"},
                 R"({"name":"bq","type":"bigquery","credentials_json":{"type":"service_account","project_id":"p",)"
                 R"("private_key":"-----BEGIN PRIVATE KEY-----\nabc\n-----END PRIVATE KEY-----\n"},)"
                 R"("default_project_id":"my-project-123456","default_dataset_id":"analytics"})",
                 {"bq", "my-project-123456", "analytics"}},
        KindCase{"SnowflakeWithoutRole",
                 DatabaseType::Snowflake,
                 {"snow", "xy12345.us-east-1", "COMPUTE_WH", "me", "pw", " \u3000 ", "DB", "PUBLIC"},
                 {"name|输入此数据源的唯一名称:|jaffle_shop|-",
                  "required|输入 Snowflake 账户标识:|-|示例: xy12345.us-east-1",
                  "required|输入 Snowflake 仓库名称:|-|示例: COMPUTE_WH", "required|输入 Snowflake 用户名:|-|-",
                  "secret|输入 Snowflake 密码:|-|-", "optional|输入 Snowflake 角色 (可选):|-|-",
                  "required|输入默认 Snowflake 数据库名称:|-|-", "required|输入默认 Snowflake 模式:|-|-"},
                 R"({"name":"snow","type":"snowflake","account_id":"xy12345.us-east-1","warehouse_id":"COMPUTE_WH",)"
                 R"("username":"me","password":"pw","role":null,"default_database":"DB","default_schema":"PUBLIC"})",
                 {"snow", "DB", "PUBLIC"}},
        KindCase{"SnowflakeRoleKeepsItsBlanks",
                 DatabaseType::Snowflake,
                 {"snow", "acct", "WH", "me", "pw", " ANALYST ", "DB", "PUBLIC"},
                 {"name|输入此数据源的唯一名称:|jaffle_shop|-",
                  "required|输入 Snowflake 账户标识:|-|示例: xy12345.us-east-1",
                  "required|输入 Snowflake 仓库名称:|-|示例: COMPUTE_WH", "required|输入 Snowflake 用户名:|-|-",
                  "secret|输入 Snowflake 密码:|-|-", "optional|输入 Snowflake 角色 (可选):|-|-",
                  "required|输入默认 Snowflake 数据库名称:|-|-", "required|输入默认 Snowflake 模式:|-|-"},
                 R"({"name":"snow","type":"snowflake","account_id":"acct","warehouse_id":"WH","username":"me",)"
                 R"("password":"pw","role":" ANALYST ","default_database":"DB","default_schema":"PUBLIC"})",
                 {"snow", "DB", "PUBLIC"}},
        KindCase{"MySql",
                 DatabaseType::MySql,
                 {"shop", "db.example.com", "+3306", "root", "pw", "shop"},
                 {"name|输入此数据源的唯一名称:|jaffle_shop|-",
                  "required|输入 MySQL/MariaDB 主机:|-|示例: localhost 或 db.example.com",
                  "port|输入 MySQL/MariaDB 端口:|3306|默认 MySQL/MariaDB 端口是 3306",
                  "required|输入 MySQL/MariaDB 用户名:|-|-", "secret|输入 MySQL/MariaDB 密码:|-|-",
                  "required|输入默认 MySQL/MariaDB 数据库名称:|-|-"},
                 R"({"name":"shop","type":"mysql","host":"db.example.com","port":3306,"username":"root",)"
                 R"("password":"pw","jump_host":null,"ssh_username":null,"ssh_private_key":null,)"
                 R"("default_database":"shop"})",
                 {"shop", "shop", std::nullopt}},
        KindCase{"SqlServer",
                 DatabaseType::SqlServer,
                 {"mssql", "localhost", "", "sa", "pw", "master", "dbo"},
                 {"name|输入此数据源的唯一名称:|jaffle_shop|-",
                  "required|输入 SQL Server 主机:|-|示例: myserver.database.windows.net 或 localhost",
                  "port|输入 SQL Server 端口:|1433|默认 SQL Server 端口是 1433", "required|输入 SQL Server 用户名:|-|-",
                  "secret|输入 SQL Server 密码:|-|-", "required|输入默认 SQL Server 数据库名称:|-|-",
                  "required|输入默认 SQL Server 模式:|-|-"},
                 R"({"name":"mssql","type":"sqlserver","host":"localhost","port":1433,"username":"sa",)"
                 R"("password":"pw","jump_host":null,"ssh_username":null,"ssh_private_key":null,)"
                 R"("default_database":"master","default_schema":"dbo"})",
                 {"mssql", "master", "dbo"}},
        KindCase{"Databricks",
                 DatabaseType::Databricks,
                 {"bricks", "dbc.example.com", "dapi123", "/sql/1.0/warehouses/abc123", "main", "default"},
                 {"name|输入此数据源的唯一名称:|jaffle_shop|-",
                  "required|输入 Databricks 主机:|-|示例: dbc-a1b2c3d4-e5f6.cloud.databricks.com",
                  "secret|输入 Databricks API 密钥 (Personal Access Token):|-|-",
                  "required|输入 Databricks SQL Warehouse HTTP 路径:|-|示例: /sql/1.0/warehouses/xxxxxxxxxxxx",
                  "required|输入默认 Databricks 目录:|-|-", "required|输入默认 Databricks 模式:|-|-"},
                 R"({"name":"bricks","type":"databricks","host":"dbc.example.com","api_key":"dapi123",)"
                 R"("warehouse_id":"/sql/1.0/warehouses/abc123","default_catalog":"main","default_schema":"default"})",
                 {"bricks", "main", "default"}}),
    [](const auto& info) { return info.param.name; });

TEST(ConnectionDetails, WithoutADefaultNameNoneIsOffered) {
    ScriptedQuestions questions({std::nullopt});
    auto details = init::ask_connection_details(DatabaseType::Postgres, questions, std::nullopt);
    ASSERT_FALSE(details);
    EXPECT_EQ(questions.asked(), (std::vector<std::string>{"name|输入此数据源的唯一名称:|-|-"}));
}

TEST(ConnectionDetails, AFailedQuestionEndsTheAskingWithItsError) {
    ScriptedQuestions questions({"pg", "localhost", std::nullopt, "unused"});
    auto details = init::ask_connection_details(DatabaseType::Postgres, questions, std::nullopt);
    ASSERT_FALSE(details);
    EXPECT_EQ(details.error().outermost(), "Operation was canceled by the user");
    EXPECT_EQ(details.error().code(), std::make_error_code(std::errc::operation_canceled));
    EXPECT_EQ(questions.asked().size(), 3u);
}

TEST(ConnectionDetails, AKeyFileThatIsNotJsonEndsTheAsking) {
    test_support::TempTree tree;
    const std::string path = tree.file("key.json", "key = value").string();
    ScriptedQuestions questions({"bq", "p", "d", path});
    auto details = init::ask_connection_details(DatabaseType::BigQuery, questions, std::nullopt);
    ASSERT_FALSE(details);
    EXPECT_EQ(details.error().outermost(), "无效的 JSON 在凭据文件 '" + path + "': expected value at line 1 column 1");
    EXPECT_EQ(questions.asked().size(), 4u);
}

}  // namespace

namespace {

using kivi_cli::commands::init::read_bigquery_key_file;

struct KeyCase {
    const char* name;
    std::string content;
    std::string compact;
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class BigqueryKeyFile : public testing::TestWithParam<KeyCase> {};

TEST_P(BigqueryKeyFile, AnyJsonValueIsKeptAsItIs) {
    test_support::TempTree tree;
    auto value = read_bigquery_key_file(tree.file("key.json", GetParam().content).string());
    ASSERT_TRUE(value) << value.error().outermost();
    EXPECT_EQ(value->compact(), GetParam().compact);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BigqueryKeyFile,
                         testing::Values(KeyCase{"Object", "{\n  \"type\": \"service_account\",\n  \"n\": 1.50\n}\n",
                                                 R"({"type":"service_account","n":1.5})"},
                                         KeyCase{"Array", "[1, \"two\", null]", R"([1,"two",null])"},
                                         KeyCase{"BareNumber", " 42 ", "42"}, KeyCase{"Null", "null", "null"}),
                         [](const auto& info) { return info.param.name; });

TEST(BigqueryKeyFileErrors, NotJsonNamesThePathAndThePosition) {
    test_support::TempTree tree;
    const std::string path = tree.file("key.json", "{\"a\": 1,}").string();
    auto value = read_bigquery_key_file(path);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().outermost(), "无效的 JSON 在凭据文件 '" + path + "': trailing comma at line 1 column 9");
}

TEST(BigqueryKeyFileErrors, AnEmptyFileIsNotJson) {
    test_support::TempTree tree;
    const std::string path = tree.file("key.json", "").string();
    auto value = read_bigquery_key_file(path);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().outermost(),
              "无效的 JSON 在凭据文件 '" + path + "': EOF while parsing a value at line 1 column 1");
}

TEST(BigqueryKeyFileErrors, AnUnreadableFileNamesThePathAndTheSystemsReason) {
    test_support::TempTree tree;
    const std::string path = tree.path("gone.json").string();
    auto value = read_bigquery_key_file(path);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().outermost(), "读取凭据文件 '" + path + "' 失败: No such file or directory (os error 2)");
}

}  // namespace

namespace {

namespace init = kivi_cli::commands::init;
using init::DatabaseType;

TEST(DatabaseType, DisplayNames) {
    const std::vector<std::pair<DatabaseType, std::string>> expected = {
        {DatabaseType::Redshift, "Redshift"},    {DatabaseType::Postgres, "Postgres"},
        {DatabaseType::BigQuery, "BigQuery"},    {DatabaseType::Snowflake, "Snowflake"},
        {DatabaseType::MySql, "MySQL/MariaDB"},  {DatabaseType::SqlServer, "SQL Server"},
        {DatabaseType::Databricks, "Databricks"}};
    for (const auto& [type, name] : expected) EXPECT_EQ(init::display_name(type), name);
}

TEST(DatabaseType, OfferedInByteOrderOfTheirNames) {
    std::vector<std::string> names;
    for (DatabaseType type : init::database_types_in_display_order()) names.emplace_back(init::display_name(type));
    // Byte order puts "SQL Server" before "Snowflake"; an order ignoring case would not.
    EXPECT_EQ(names, (std::vector<std::string>{"BigQuery", "Databricks", "MySQL/MariaDB", "Postgres", "Redshift",
                                               "SQL Server", "Snowflake"}));
}

}  // namespace

}  // namespace unit_commands_init_connection_details_test
