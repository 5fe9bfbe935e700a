/*
 * Checks the text shown for each DatabaseType and the order in which the types are offered:
 * ascending by the bytes of those texts, so upper-case letters sort ahead of lower-case ones.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/init/data_source_setup.hpp"

namespace unit_commands_init_database_type_test {

namespace {

namespace init = kivi_cli::commands::init;
using init::DatabaseType;

TEST(DatabaseType, DisplayNames) {
    const std::vector<std::pair<DatabaseType, std::string>> expected = {
        {DatabaseType::Redshift, "Redshift"},    {DatabaseType::Postgres, "Postgres"},
        {DatabaseType::BigQuery, "BigQuery"},    {DatabaseType::Snowflake, "Snowflake"},
        {DatabaseType::MySql, "MySQL/MariaDB"},  {DatabaseType::SqlServer, "SQL Server"},
        {DatabaseType::Databricks, "Databricks"}};
    // Each of the seven types maps to exactly this text; MySql shows as MySQL/MariaDB and
    // SqlServer as SQL Server.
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

}  // namespace unit_commands_init_database_type_test
