#pragma once
// Turning one catalog node into a generated semantic model: numeric columns
// become measures, all others dimensions.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "dbt_utils/models.hpp"
#include "generation/yaml_model.hpp"

namespace kivi_cli::generation {

// True when a column of this database type is a measure: its lower-cased
// text contains "int", "numeric", "decimal", "real", "double", "float",
// "money" or "number".
bool is_measure_type(std::string_view column_type);

// The model of a node's table: named after the relation, with its comment as
// description, and the database and schema left out where they equal the
// given defaults. A column without a comment (or with an empty one) gets
// `placeholder` as description. Columns come in their catalog position order.
YamlModel yaml_model_from_catalog_node(const dbt_utils::models::TableMetadata& metadata,
                                       const dbt_utils::models::ColumnMap& columns,
                                       const std::optional<std::string>& default_schema,
                                       const std::optional<std::string>& default_database,
                                       std::string_view placeholder);

}  // namespace kivi_cli::generation
