#include "commands/deploy/deploy_request.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace unit_commands_deploy_deploy_request_test {

namespace {

using kivi_cli::commands::deploy::deploy::to_deploy_request;
using semantic_layer::models::Dimension;
using semantic_layer::models::Measure;
using semantic_layer::models::Model;
using semantic_layer::models::Relationship;
namespace types = kivi_cli::utils::kivi::types;

Model completed(std::string name) {
    Model m;
    m.name = std::move(name);
    m.data_source_name = "pg";
    m.schema = "shop";
    return m;
}

TEST(ToDeployRequest, FixedAndCopiedFields) {
    Model m = completed("orders");
    m.description = "All orders";
    m.database = "analytics";
    const auto request = to_deploy_request(m, "select 1");
    EXPECT_FALSE(request.id.has_value());
    EXPECT_EQ(request.data_source_name, "pg");
    EXPECT_EQ(request.env, "dev");
    EXPECT_EQ(request.type, "view");
    EXPECT_EQ(request.name, "orders");
    EXPECT_EQ(request.model, "orders");
    EXPECT_EQ(request.schema, "shop");
    EXPECT_EQ(request.database, "analytics");
    EXPECT_EQ(request.description, "All orders");
    EXPECT_EQ(request.sql_definition, "select 1");
}

TEST(ToDeployRequest, AbsentValues) {
    const auto request = to_deploy_request(completed("orders"), "");
    EXPECT_EQ(request.database, std::nullopt);
    EXPECT_EQ(request.description, "");
    EXPECT_EQ(request.sql_definition, "");
    EXPECT_EQ(request.entity_relationships, std::nullopt);
    EXPECT_TRUE(request.columns.empty());
    // The request's description is empty, while the model text keeps its null.
    EXPECT_EQ(request.yml_file,
              "name: orders\ndescription: null\ndata_source_name: pg\nschema: shop\n"
              "dimensions: []\nmeasures: []\nmetrics: []\nfilters: []\nentities: []\n");
    EXPECT_NE(types::to_json(request).find(R"("columns":[])"), std::string::npos);
}

TEST(ToDeployRequest, ColumnsFromDimensionsThenMeasures) {
    Model m = completed("orders");
    m.measures = {Measure{"amount", "Total", "numeric"}, Measure{"count", std::nullopt, std::nullopt}};
    m.dimensions = {Dimension{"status", "State", "text", true, std::vector<std::string>{"a"}},
                    Dimension{"id", std::nullopt, std::nullopt, false, std::nullopt},
                    Dimension{"id", "again", "int", false, std::nullopt}};
    const auto request = to_deploy_request(m, "");
    const std::vector<types::DeployDatasetsColumnsRequest> expected = {
        {"status", "State", "dimension", std::nullopt, "text", std::nullopt, true},
        {"id", "", "dimension", std::nullopt, std::nullopt, std::nullopt, false},
        {"id", "again", "dimension", std::nullopt, "int", std::nullopt, false},
        {"amount", "Total", "measure", std::nullopt, "numeric", std::nullopt, false},
        {"count", "", "measure", std::nullopt, std::nullopt, std::nullopt, false},
    };
    EXPECT_EQ(request.columns, expected);
}

TEST(ToDeployRequest, MeasuresAreNeverSearchable) {
    const auto parsed = semantic_layer::models::model_from_yaml(
        "name: orders\ndata_source_name: pg\nschema: s\nmeasures:\n  - name: amount\n    searchable: true\n");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_FALSE(to_deploy_request(*parsed, "").columns.at(0).searchable);
}

TEST(ToDeployRequest, RelationshipsOrNone) {
    struct Case {
        const char* name;
        std::vector<Relationship> entities;
        std::optional<std::vector<types::DeployDatasetsEntityRelationshipsRequest>> expected;
    };
    const std::vector<Case> cases = {
        {"no entities", {}, std::nullopt},
        {"type given and left out",
         {Relationship{"customers", "customer_id", "id", "INNER", "many_to_one", "who"},
          Relationship{"items", "order_id", "order_id", std::nullopt, std::nullopt, std::nullopt}},
         std::vector<types::DeployDatasetsEntityRelationshipsRequest>{{"customers", "customer_id", "INNER"},
                                                                      {"items", "order_id", "LEFT"}}},
        {"type kept as written",
         {Relationship{"x", "x_id", "id", "left outer", std::nullopt, std::nullopt}},
         std::vector<types::DeployDatasetsEntityRelationshipsRequest>{{"x", "x_id", "left outer"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model m = completed("orders");
        m.entities = c.entities;
        const auto request = to_deploy_request(m, "");
        EXPECT_EQ(request.entity_relationships, c.expected);
        EXPECT_TRUE(request.columns.empty());  // relationships give no columns
    }
}

TEST(ToDeployRequest, ModelTextCarriesTheResolvedLocationAndEverythingElse) {
    const std::string text =
        "name: orders\ndescription: d\ndata_source_name: pg\ndatabase: db\nschema: shop\n"
        "dimensions:\n- name: status\n  description: null\n  type: null\n  searchable: false\n  options:\n  - a\n"
        "measures: []\n"
        "metrics:\n- name: revenue\n  expr: sum(x)\n  description: null\n  args: []\n"
        "filters: []\nentities: []\n";
    const auto parsed = semantic_layer::models::model_from_yaml(text);
    ASSERT_TRUE(parsed.has_value());
    const auto request = to_deploy_request(*parsed, "");
    ASSERT_TRUE(request.yml_file.has_value());
    const auto reread = semantic_layer::models::model_from_yaml(*request.yml_file);
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(*reread, *parsed);
}

}  // namespace

}  // namespace unit_commands_deploy_deploy_request_test
