/*
 * Tests how a catalog table becomes a semantic YamlModel. is_measure_type sorts column types into
 * measures and dimensions. yaml_model_from_catalog_node builds the model from table metadata, a
 * column map, a default schema and database, and a placeholder description. Columns are placed by
 * their index, and a missing or empty comment gets the placeholder. The database and schema are
 * written only where they differ from the defaults, and to_yaml renders the result as text.
 */
#include "generation/column_conversion.hpp"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace unit_generation_column_conversion_test {

namespace {

using dbt_utils::models::ColumnMetadata;
using dbt_utils::models::TableMetadata;
using kivi_cli::generation::is_measure_type;
using kivi_cli::generation::yaml_model_from_catalog_node;
using kivi_cli::generation::YamlModel;

struct TypeCase {
    const char* type;
    bool measure;
    friend void PrintTo(const TypeCase& c, std::ostream* os) { *os << '"' << c.type << '"'; }
};

class MeasureType : public testing::TestWithParam<TypeCase> {};

// The cases show that case is ignored and that a numeric word may sit inside a longer type, as in
// INT64 or NUMBER(38,0). An empty type is no measure.
TEST_P(MeasureType, DecidesByTheNumericWords) { EXPECT_EQ(is_measure_type(GetParam().type), GetParam().measure); }

INSTANTIATE_TEST_SUITE_P(Cases, MeasureType,
                         testing::Values(TypeCase{"BIGINT", true}, TypeCase{"INT64", true}, TypeCase{"Int", true},
                                         TypeCase{"NUMBER(38,0)", true}, TypeCase{"DOUBLE PRECISION", true},
                                         TypeCase{"FLOAT64", true}, TypeCase{"numeric(10,2)", true},
                                         TypeCase{"decimal", true}, TypeCase{"REAL", true}, TypeCase{"money", true},
                                         TypeCase{"interval", true}, TypeCase{"POINT", true},
                                         TypeCase{"VARCHAR", false}, TypeCase{"STRING", false},
                                         TypeCase{"TIMESTAMP_NTZ", false}, TypeCase{"DATE", false},
                                         TypeCase{"BOOLEAN", false}, TypeCase{"text", false}, TypeCase{"", false}));

// Builds the table analytics.ORDERS of type BASE TABLE, in database DB and with no comment, unless
// the caller passes others.
TableMetadata table(std::optional<std::string> database = "DB", std::optional<std::string> comment = std::nullopt) {
    return TableMetadata{.type = "BASE TABLE",
                         .schema = "analytics",
                         .name = "ORDERS",
                         .database = std::move(database),
                         .comment = std::move(comment),
                         .owner = std::nullopt};
}

ColumnMetadata column(std::string name, std::string type, std::uint32_t index,
                      std::optional<std::string> comment = std::nullopt) {
    // The aggregate's field order is type, index, name, comment.
    return ColumnMetadata{std::move(type), index, std::move(name), std::move(comment)};
}

TEST(CatalogConversion, ColumnsBecomeMeasuresOrDimensionsInTablePosition) {
    // The map keys sort from a_ to e_, yet order comes from the index: measures id (1) then total
    // (5), and dimensions note (2), status (3) then blank (4).
    const dbt_utils::models::ColumnMap columns = {
        {"a_status", column("status", "VARCHAR", 3)},    {"b_id", column("id", "INTEGER", 1, "Order id")},
        {"c_note", column("note", "text", 2, "")},       {"d_blank", column("blank", "text", 4, " ")},
        {"e_total", column("total", "NUMBER(38,2)", 5)},
    };
    // P. is the placeholder description. With no defaults given, the location is left to the
    // CatalogLocation cases.
    const YamlModel model = yaml_model_from_catalog_node(table(), columns, std::nullopt, std::nullopt, "P.");
    EXPECT_EQ(model.name, "ORDERS");
    EXPECT_FALSE(model.description);
    EXPECT_FALSE(model.data_source_name);
    ASSERT_EQ(model.measures.size(), 2u);
    EXPECT_EQ(model.measures[0].name, "id");
    // id keeps its own comment, while total has none and takes the placeholder.
    EXPECT_EQ(model.measures[0].description, "Order id");
    EXPECT_EQ(model.measures[0].type, "INTEGER");
    EXPECT_EQ(model.measures[1].name, "total");
    EXPECT_EQ(model.measures[1].description, "P.");
    ASSERT_EQ(model.dimensions.size(), 3u);
    EXPECT_EQ(model.dimensions[0].name, "note");
    EXPECT_EQ(model.dimensions[0].description, "P.");  // an empty comment gets the placeholder
    EXPECT_EQ(model.dimensions[1].name, "status");
    EXPECT_EQ(model.dimensions[1].type, "VARCHAR");
    EXPECT_FALSE(model.dimensions[1].searchable);
    // searchable and options stay unset for a converted column.
    EXPECT_FALSE(model.dimensions[1].options);
    EXPECT_EQ(model.dimensions[2].description, " ");  // a blank comment stays
}

TEST(CatalogConversion, TwoColumnsOfOneNameAreBothKept) {
    // The two map keys differ only in case but name the same column id, and no merging happens.
    const dbt_utils::models::ColumnMap columns = {{"x", column("id", "text", 1)}, {"X", column("id", "text", 2)}};
    const YamlModel model = yaml_model_from_catalog_node(table(), columns, std::nullopt, std::nullopt, "P");
    EXPECT_EQ(model.dimensions.size(), 2u);
}

TEST(CatalogConversion, NoColumnsGiveNoLists) {
    const YamlModel model =
        yaml_model_from_catalog_node(table(std::nullopt, "Orders table"), {}, std::nullopt, std::nullopt, "P");
    EXPECT_EQ(model.description, "Orders table");
    auto text = model.to_yaml();
    ASSERT_TRUE(text);
    // With no columns neither measures nor dimensions appears. database is left out because it is
    // absent, and schema is written since no default schema was given.
    EXPECT_EQ(*text, "name: ORDERS\ndescription: Orders table\nschema: analytics\n");
}

struct LocationCase {
    const char* name;
    std::optional<std::string> database;  // in the catalog
    std::optional<std::string> default_database;
    std::optional<std::string> default_schema;  // the catalog's schema is "analytics"
    std::optional<std::string> written_database;
    std::optional<std::string> written_schema;
    friend void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }
};

class CatalogLocation : public testing::TestWithParam<LocationCase> {};

TEST_P(CatalogLocation, LeavesOutWhatEqualsTheDefaults) {
    const auto& c = GetParam();
    // The default schema comes before the default database in the argument list.
    const YamlModel model =
        yaml_model_from_catalog_node(table(c.database), {}, c.default_schema, c.default_database, "P");
    EXPECT_EQ(model.database, c.written_database);
    EXPECT_EQ(model.schema, c.written_schema);
}

// Each field is compared to its own default, case-sensitively, so ANALYTICS against analytics
// counts as different and both fields are written. An absent database is never written.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogLocation,
    testing::Values(LocationCase{"no defaults", "DB", std::nullopt, std::nullopt, "DB", "analytics"},
                    LocationCase{"database absent", std::nullopt, "DB", std::nullopt, std::nullopt, "analytics"},
                    LocationCase{"both equal", "DB", "DB", "analytics", std::nullopt, std::nullopt},
                    LocationCase{"both different", "DB", "OTHER", "raw", "DB", "analytics"},
                    LocationCase{"case matters", "ANALYTICS", "analytics", "ANALYTICS", "ANALYTICS", "analytics"}));

}  // namespace

}  // namespace unit_generation_column_conversion_test
