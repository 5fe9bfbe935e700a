/*
 * Converts one catalog table into a YamlModel. Columns are put in their catalog index order, each
 * becomes a measure or a dimension by a substring test on its type, and a missing or empty comment
 * is filled with the placeholder. The database and schema are written only when they differ from
 * the given defaults.
 */
#include "generation/column_conversion.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/utf8.hpp"

namespace kivi_cli::generation {

using dbt_utils::models::ColumnMetadata;

bool is_measure_type(std::string_view column_type) {
    // Matching is by substring after lower-casing, so "BIGINT", "INTEGER" and also "INTERVAL" all
    // count as measure types.
    static constexpr std::array<std::string_view, 8> kNumericWords = {"int",    "numeric", "decimal", "real",
                                                                      "double", "float",   "money",   "number"};
    // Every word is ASCII, so ASCII lower-casing decides as well as full Unicode would.
    const std::string text = platform::ascii::lower(column_type);
    return std::any_of(kNumericWords.begin(), kNumericWords.end(),
                       [&text](std::string_view word) { return text.find(word) != std::string::npos; });
}

YamlModel yaml_model_from_catalog_node(const dbt_utils::models::TableMetadata& metadata,
                                       const dbt_utils::models::ColumnMap& columns,
                                       const std::optional<std::string>& default_schema,
                                       const std::optional<std::string>& default_database,
                                       std::string_view placeholder) {
    // The catalog keys columns by name; their position in the table is the
    // order a reader expects.
    std::vector<const ColumnMetadata*> ordered;
    ordered.reserve(columns.size());
    // Pointers into `columns`; they are used only within this call.
    for (const auto& [key, column] : columns) ordered.push_back(&column);
    // stable_sort keeps the map's key order among columns of equal index.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ColumnMetadata* a, const ColumnMetadata* b) { return a->index < b->index; });

    YamlModel model;
    model.name = metadata.name.str();
    if (metadata.comment) model.description = metadata.comment->str();
    // Written only when present and different; with no default database, any present database is
    // written.
    if (metadata.database && metadata.database != default_database) model.database = metadata.database->str();
    // The schema is always compared, so with no default schema it is always written.
    if (metadata.schema != default_schema) model.schema = metadata.schema.str();

    model.dimensions.reserve(ordered.size());
    model.measures.reserve(ordered.size());
    for (const ColumnMetadata* column : ordered) {
        // An empty comment counts as none and also takes the placeholder.
        std::string description =
            column->comment && !column->comment->empty() ? column->comment->str() : std::string(placeholder);
        if (is_measure_type(column->type)) {
            model.measures.push_back(YamlMeasure{.name = column->name.str(),
                                                 .description = std::move(description),
                                                 .type = column->type.str(),
                                                 .other_keys = {}});
        } else {
            // Every dimension starts not searchable and without options; other_keys stays empty
            // for both kinds.
            model.dimensions.push_back(YamlDimension{.name = column->name.str(),
                                                     .description = std::move(description),
                                                     .type = column->type.str(),
                                                     .searchable = false,
                                                     .options = std::nullopt,
                                                     .other_keys = {}});
        }
    }
    return model;
}

}  // namespace kivi_cli::generation
