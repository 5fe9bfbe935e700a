/*
 * Checks the YAML model record in both directions. The write cases turn a YamlModel into text with
 * to_yaml, compare that text exactly, and then read it back with from_yaml, which must give an
 * equal model. The reject cases give bad text to from_yaml and compare the error text, including
 * its line and column. The rewrite case reads a document that has keys the record does not define,
 * removes one dimension, and checks where those keys land in the rewritten text. The small
 * builders keep each case to a single expression.
 */
#include "generation/yaml_model.hpp"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace unit_generation_yaml_model_test {

namespace {

using kivi_cli::generation::YamlDimension;
using kivi_cli::generation::YamlMeasure;
using kivi_cli::generation::YamlModel;

// Builds a dimension from its fields in order and value-initialises the final member with {}. The
// read test shows that a dimension with no searchable or options key reads back as false and
// absent, which matches these defaults.
YamlDimension dimension(std::string name, std::optional<std::string> description, std::optional<std::string> type,
                        bool searchable = false, std::optional<std::vector<std::string>> options = std::nullopt) {
    return YamlDimension{std::move(name), std::move(description), std::move(type), searchable, std::move(options), {}};
}

// Builds a measure in the same way, with its final member left empty.
YamlMeasure measure(std::string name, std::optional<std::string> description, std::optional<std::string> type) {
    return YamlMeasure{std::move(name), std::move(description), std::move(type), {}};
}

// PrintTo makes gtest label a failing parameter by its case name instead of printing the whole
// model.
struct WriteCase {
    const char* name;
    YamlModel model;
    std::string text;
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class YamlModelWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(YamlModelWrite, WritesTheCompactForm) {
    const auto& c = GetParam();
    // The error from to_yaml is streamed into the assertion, so a failed write shows its outermost
    // message.
    auto text = c.model.to_yaml();
    ASSERT_TRUE(text) << text.error().outermost();
    EXPECT_EQ(*text, c.text);
    // What is written reads back as the same model.
    auto back = YamlModel::from_yaml(*text);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, c.model);
}

// A model with the given name and location; lists filled by the caller.
YamlModel model(std::string name, std::optional<std::string> description = std::nullopt,
                std::optional<std::string> data_source = std::nullopt,
                std::optional<std::string> database = std::nullopt, std::optional<std::string> schema = std::nullopt) {
    // Only the name and the location fields are set here; the measures and dimensions stay empty
    // until with_measures or with_dimensions replaces them.
    YamlModel m;
    m.name = std::move(name);
    m.description = std::move(description);
    m.data_source_name = std::move(data_source);
    m.database = std::move(database);
    m.schema = std::move(schema);
    return m;
}

YamlModel with_measures(YamlModel m, std::vector<YamlMeasure> measures) {
    m.measures = std::move(measures);
    return m;
}

YamlModel with_dimensions(YamlModel m, std::vector<YamlDimension> dimensions) {
    m.dimensions = std::move(dimensions);
    return m;
}

// The expected texts show the writer's rules. Keys come in the order name, description,
// data_source_name, database, schema, then the lists. An absent optional is left out, but an empty
// description is written as "". A value that would read back as something else is quoted: a
// leading brace, or "true", which would read as a boolean. List items are indented two spaces
// under their key. An empty options list is written as [], so it reads back as present but empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, YamlModelWrite,
    testing::Values(
        WriteCase{"name only", model("orders"), "name: orders\n"},
        WriteCase{"measures without dimensions",
                  with_measures(model("orders", "All orders", std::nullopt, std::nullopt, "analytics"),
                                {measure("amount", "{DESCRIPTION_NEEDED}.", "NUMBER(38,2)")}),
                  "name: orders\ndescription: All orders\nschema: analytics\nmeasures:\n  - name: amount\n"
                  "    description: \"{DESCRIPTION_NEEDED}.\"\n    type: NUMBER(38,2)\n"},
        WriteCase{"every model field; empty description kept", model("o", "", "pg", "db", "s"),
                  "name: o\ndescription: \"\"\ndata_source_name: pg\ndatabase: db\nschema: s\n"},
        WriteCase{"dimension flags",
                  with_dimensions(model("o"),
                                  {dimension("plain", std::nullopt, "text"),
                                   dimension("status", "State", "varchar", true, std::vector<std::string>{"a", "true"}),
                                   dimension("empty_options", std::nullopt, std::nullopt, false,
                                             std::vector<std::string>{})}),
                  "name: o\ndimensions:\n  - name: plain\n    type: text\n  - name: status\n    description: State\n"
                  "    type: varchar\n    searchable: true\n    options:\n      - a\n      - \"true\"\n"
                  "  - name: empty_options\n    options: []\n"}));

// The items here start at column 0 rather than being indented, and they are still accepted. A
// missing measures key gives an empty vector. A missing options key gives nullopt, which is
// different from the empty list that [] produces.
TEST(YamlModelRead, MissingListsAreEmptyAndSearchableDefaultsToFalse) {
    auto model = YamlModel::from_yaml("name: o\ndimensions:\n- name: d\n");
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->measures.empty());
    ASSERT_EQ(model->dimensions.size(), 1u);
    EXPECT_FALSE(model->dimensions[0].searchable);
    EXPECT_FALSE(model->dimensions[0].options);
}

// A named reject case: the input text and the exact error text expected from from_yaml.
struct RejectCase {
    const char* name;
    std::string text;
    std::string message;
    friend void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }
};

class YamlModelReject : public testing::TestWithParam<RejectCase> {};

TEST_P(YamlModelReject, FailsWithTheMessage) {
    const auto& c = GetParam();
    auto model = YamlModel::from_yaml(c.text);
    ASSERT_FALSE(model);
    EXPECT_EQ(model.error().text(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, YamlModelReject,
    testing::Values(
        RejectCase{"empty document", "", "missing field `name` at line 1 column 1"},
        RejectCase{"a list", "- a\n", "invalid type: sequence, expected struct YamlModel at line 1 column 1"},
        RejectCase{"measure without name", "name: o\nmeasures:\n- type: int\n",
                   "missing field `name` at line 3 column 3"},
        RejectCase{"dimension not a map", "name: o\ndimensions:\n- d\n",
                   "invalid type: string \"d\", expected struct YamlDimension at line 3 column 3"},
        RejectCase{"duplicate key", "name: o\nschema: a\nschema: b\n", "duplicate field `schema` at line 3 column 1"},
        RejectCase{"list where a string is due", "name: [o]\n",
                   "invalid type: sequence, expected a string at line 1 column 7"}));

// Keys the record does not define survive a read and a rewrite, at the top
// and inside entries, with their values.
TEST(YamlModelRewrite, KeepsKeysItDoesNotManage) {
    // The lines "owner_team", "hidden", "agg", "metrics", "entities" and "filters" are keys the
    // record does not define. The metrics list comes after measures in the input.
    const std::string text =
        "name: orders\n"
        "owner_team: finance\n"
        "dimensions:\n"
        "- name: status\n"
        "  type: varchar\n"
        "  hidden: true\n"
        "- name: gone\n"
        "measures:\n"
        "- name: amount\n"
        "  agg: sum\n"
        "metrics:\n"
        "- name: revenue\n"
        "  expr: sum(amount)\n"
        "entities:\n"
        "- name: customer\n"
        "  source_col: customer_id\n"
        "  ref_col: id\n"
        "filters: []\n";
    auto model = YamlModel::from_yaml(text);
    ASSERT_TRUE(model) << model.error().text();
    // Removes the last dimension, "gone". The expected output has no trace of it, which shows that
    // the managed lists are written from the edited model.
    model->dimensions.pop_back();
    auto written = model->to_yaml();
    ASSERT_TRUE(written);
    // The managed keys come first, in their fixed order, followed by the other top-level keys in
    // the order they were read. This moves owner_team ahead of metrics. Inside each entry, unknown
    // keys such as hidden and agg follow the known ones. The values are kept as read, including
    // "filters: []", and every list is re-indented by two spaces.
    EXPECT_EQ(*written,
              "name: orders\n"
              "dimensions:\n"
              "  - name: status\n"
              "    type: varchar\n"
              "    hidden: true\n"
              "measures:\n"
              "  - name: amount\n"
              "    agg: sum\n"
              "owner_team: finance\n"
              "metrics:\n"
              "  - name: revenue\n"
              "    expr: sum(amount)\n"
              "entities:\n"
              "  - name: customer\n"
              "    source_col: customer_id\n"
              "    ref_col: id\n"
              "filters: []\n");
}

}  // namespace

}  // namespace unit_generation_yaml_model_test
