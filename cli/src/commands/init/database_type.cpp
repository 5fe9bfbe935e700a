/*
 * Names the seven database kinds, orders them for the menu, and asks the user to pick one.
 * display_name is the single source of the shown names. The ordering sorts by those names, and the
 * selection prompt's index is mapped back through that same sorted vector.
 */
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "commands/init/data_source_setup.hpp"
#include "platform/term/prompt.hpp"

namespace kivi_cli::commands::init {
namespace {

// Listed in enum order. This order could only decide ties, which stable_sort keeps, but all seven
// names differ.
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

std::vector<DatabaseType> database_types_in_display_order() {
    std::vector<DatabaseType> types(kAllTypes.begin(), kAllTypes.end());
    // Byte order, as the names are spelled: "SQL Server" comes before "Snowflake".
    std::stable_sort(types.begin(), types.end(),
                     [](DatabaseType a, DatabaseType b) { return display_name(a) < display_name(b); });
    return types;
}

platform::Result<DatabaseType> prompt_database_type() {
    const std::vector<DatabaseType> types = database_types_in_display_order();
    std::vector<std::string> names;
    names.reserve(types.size());
    for (DatabaseType type : types) names.emplace_back(display_name(type));
    // Every kind fits on the one page.
    auto chosen = platform::term::select("选择你的数据库类型:", std::move(names), std::nullopt, types.size());
    if (!chosen) return std::unexpected(std::move(chosen.error()));
    // The index from select is mapped back through types; .at throws if the index is past the end.
    return types.at(*chosen);
}

}  // namespace kivi_cli::commands::init
