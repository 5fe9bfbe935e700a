/*
 * Tests reading and writing a semantic-layer `Model` as YAML. `model_from_yaml` and
 * `model_to_yaml` return either a value or an error whose `outermost()` text is what the error
 * cases compare. The `read` and `written` helpers turn a failure into a test failure and hand back
 * a default value, so one broken case does not stop the others. The tests fix the first-error
 * message with its position, how scalars and null words are read, the exact written layout, the
 * round trip from written text back to the same model, and the behaviour on every prefix of a
 * written file.
 */
#include "semantic_layer/models.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace unit_semantic_layer_models_test {

namespace {

using semantic_layer::models::Argument;
using semantic_layer::models::Dimension;
using semantic_layer::models::Filter;
using semantic_layer::models::Measure;
using semantic_layer::models::Metric;
using semantic_layer::models::Model;
using semantic_layer::models::model_from_yaml;
using semantic_layer::models::model_to_yaml;
using semantic_layer::models::Relationship;

// Returns an empty `Model` on failure so the caller's comparison also fails, rather than
// dereferencing an error.
Model read(const std::string& text) {
    auto model = model_from_yaml(text);
    EXPECT_TRUE(model.has_value()) << (model ? "" : model.error().outermost());
    return model ? *model : Model{};
}

// Same pattern as `read`: a write failure is recorded and "" is returned.
std::string written(const Model& model) {
    auto text = model_to_yaml(model);
    EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().outermost());
    return text ? *text : "";
}

// A model named `name`, changed by `edit`.
template <class F>
Model model(std::string name, F edit) {
    Model m;
    m.name = std::move(name);
    edit(m);
    return m;
}
// Uses a no-op edit, so every field but the name keeps its default.
Model model(std::string name) {
    return model(std::move(name), [](Model&) {});
}

struct ErrorCase {
    std::string name;
    std::string yaml;
    std::string error;
};

// Only the first problem is reported, with a 1-based line and column. Key matching is
// case-sensitive: `Name` is skipped as unknown, so `name` is reported missing. A repeated key
// fails even when its first value was null. An explicit `null` for a list fails, whereas an empty
// value reads as an empty list (see `ValuesAreKeptAsRead`). `searchable` accepts only YAML
// booleans: "yes", quoted 'true', 1 and an empty value are all rejected. A missing-field error
// points at the start of the record that lacks it.
TEST(ModelRecords, ReadErrorsNameTheFirstProblemAndItsPosition) {
    const std::vector<ErrorCase> cases = {
        {"empty document", "", "missing field `name` at line 1 column 1"},
        {"comments only", "# nothing here\n", "missing field `name` at line 1 column 1"},
        {"document is a list", "- name: a\n", "invalid type: sequence, expected struct Model at line 1 column 1"},
        {"document is a scalar", "orders\n",
         "invalid type: string \"orders\", expected struct Model at line 1 column 1"},
        {"document is null", "~\n", "invalid type: null, expected struct Model at line 1 column 1"},
        {"key in another case", "Name: orders\n", "missing field `name` at line 1 column 1"},
        {"name is a list", "name: [a]\n", "invalid type: sequence, expected a string at line 1 column 7"},
        {"name is a map", "name: {a: b}\n", "invalid type: map, expected a string at line 1 column 7"},
        {"key is a list", "name: a\n[x]: 1\n", "invalid type: sequence, expected field identifier at line 2 column 1"},
        {"description twice, first null", "name: a\ndescription: ~\ndescription: b\n",
         "duplicate field `description` at line 3 column 1"},
        {"name twice", "name: a\nname: b\n", "duplicate field `name` at line 2 column 1"},
        {"dimensions null", "name: a\ndimensions: null\n",
         "invalid type: null, expected a sequence at line 2 column 13"},
        {"dimensions a map", "name: a\ndimensions: {x: 1}\n",
         "invalid type: map, expected a sequence at line 2 column 13"},
        {"dimension a bare string", "name: a\ndimensions:\n  - id\n",
         "invalid type: string \"id\", expected struct Dimension at line 3 column 5"},
        {"dimension without name", "name: a\ndimensions:\n  -\n", "missing field `name` at line 3 column 4"},
        {"searchable yes", "name: a\ndimensions:\n  - name: d\n    searchable: yes\n",
         "invalid type: string \"yes\", expected a boolean at line 4 column 17"},
        {"searchable quoted true", "name: a\ndimensions:\n  - name: d\n    searchable: 'true'\n",
         "invalid type: string \"true\", expected a boolean at line 4 column 17"},
        {"searchable 1", "name: a\ndimensions:\n  - name: d\n    searchable: 1\n",
         "invalid type: integer `1`, expected a boolean at line 4 column 17"},
        {"searchable empty", "name: a\ndimensions:\n  - name: d\n    searchable:\n",
         "invalid type: null, expected a boolean at line 4 column 16"},
        {"options a scalar", "name: a\ndimensions:\n  - name: d\n    options: x\n",
         "invalid type: string \"x\", expected a sequence at line 4 column 14"},
        {"option a map", "name: a\ndimensions:\n  - name: d\n    options: [{x: 1}]\n",
         "invalid type: map, expected a string at line 4 column 15"},
        {"measure a list", "name: a\nmeasures:\n  - [m]\n",
         "invalid type: sequence, expected struct Measure at line 3 column 5"},
        {"measure without name", "name: a\nmeasures:\n  - type: int\n", "missing field `name` at line 3 column 5"},
        {"metric without expr", "name: a\nmetrics:\n  - name: m\n", "missing field `expr` at line 3 column 5"},
        {"metric a scalar", "name: a\nmetrics: [m]\n",
         "invalid type: string \"m\", expected struct Metric at line 2 column 11"},
        {"filter a scalar", "name: a\nfilters: [f]\n",
         "invalid type: string \"f\", expected struct Filter at line 2 column 11"},
        {"filter without expr", "name: a\nfilters:\n  - name: f\n", "missing field `expr` at line 3 column 5"},
        {"metric without name", "name: a\nmetrics:\n  - expr: x\n", "missing field `name` at line 3 column 5"},
        {"filter without name", "name: a\nfilters:\n  - expr: x\n", "missing field `name` at line 3 column 5"},
        {"argument without name", "name: a\nmetrics:\n  - name: m\n    expr: x\n    args:\n      - type: int\n",
         "missing field `name` at line 6 column 9"},
        {"relationship without name", "name: a\nentities:\n  - source_col: s\n    ref_col: r\n",
         "missing field `name` at line 3 column 5"},
        {"argument without type", "name: a\nmetrics:\n  - name: m\n    expr: x\n    args:\n      - name: p\n",
         "missing field `type` at line 6 column 9"},
        {"argument a scalar", "name: a\nfilters:\n  - name: f\n    expr: x\n    args: [p]\n",
         "invalid type: string \"p\", expected struct Argument at line 5 column 12"},
        {"relationship without both columns", "name: a\nentities:\n  - name: e\n",
         "missing field `source_col` at line 3 column 5"},
        {"relationship without ref_col", "name: a\nentities:\n  - name: e\n    source_col: x\n",
         "missing field `ref_col` at line 3 column 5"},
        {"relationship a scalar", "name: a\nentities: [e]\n",
         "invalid type: string \"e\", expected struct Relationship at line 2 column 12"},
        {"error in a later entry", "name: a\nmeasures:\n  - name: ok\n  - description: x\n",
         "missing field `name` at line 4 column 5"},
        {"syntax error", "name: a\n  b: c\n", "mapping values are not allowed in this context at line 2 column 4"},
    };
    // The trace puts the case name on every failure message inside the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto model = model_from_yaml(c.yaml);
        // `ASSERT` returns from the whole test, so once one case reads successfully the later
        // cases do not run; this also keeps `error()` from being called on a value.
        ASSERT_FALSE(model.has_value());
        EXPECT_EQ(model.error().outermost(), c.error);
    }
}

// On write, an absent `description` appears as `null`, while `data_source_name`, `database` and
// `schema` are left out entirely, and each empty list is written as `[]`.
TEST(ModelRecords, NameOnlyReadsWithDefaultsAndWritesEveryListEmpty) {
    const Model orders = read("name: orders\n");
    EXPECT_EQ(orders, model("orders"));
    EXPECT_EQ(written(orders),
              "name: orders\n"
              "description: null\n"
              "dimensions: []\n"
              "measures: []\n"
              "metrics: []\n"
              "filters: []\n"
              "entities: []\n");
}

struct ValueCase {
    std::string name;
    std::string yaml;
    Model expected;
};

// For the required `name`, scalars are kept as their text: an empty value gives "", unquoted
// `null` gives "null", and 42 gives "42". For optional fields, `~`, `Null`, `NULL` and an empty
// value read as none, while quoted 'null' stays text. Unknown keys are skipped however deeply
// nested they are.
TEST(ModelRecords, ValuesAreKeptAsRead) {
    const std::vector<ValueCase> cases = {
        {"empty name", "name:\n", model("")},
        {"plain null as name", "name: null\n", model("null")},
        {"number and boolean as text", "name: 42\nschema: true\n", model("42", [](Model& m) { m.schema = "true"; })},
        {"quoted null description", "name: a\ndescription: 'null'\n",
         model("a", [](Model& m) { m.description = "null"; })},
        {"empty quoted description", "name: a\ndescription: ''\n", model("a", [](Model& m) { m.description = ""; })},
        {"null words as none", "name: a\ndescription: ~\ndata_source_name: Null\ndatabase: NULL\nschema:\n",
         model("a")},
        {"empty lists", "name: a\ndimensions:\nmeasures: []\nentities:\n", model("a")},
        {"spaces kept", "name: ' a '\n", model(" a ")},
        {"unknown keys skipped", "name: a\ntags: [x, {y: [1]}]\nmeta:\n  owner: {team: bi}\n", model("a")},
        {"anchors followed", "name: a\nmeasures:\n  - &m {name: m, type: int}\ndimensions:\n  - *m\n",
         model("a",
               [](Model& m) {
                   // The alias reuses the anchored map, so the same map reads once as a `Measure`
                   // and once as a `Dimension`.
                   m.measures.push_back(Measure{"m", std::nullopt, "int"});
                   // The dimension read from the measure's map gets `type` "int" and the default
                   // `searchable` false.
                   m.dimensions.push_back(Dimension{"m", std::nullopt, "int", false, std::nullopt});
               })},
        {"dimension defaults and options",
         "name: a\ndimensions:\n  - name: d\n  - name: e\n    searchable: True\n    options: []\n"
         "  - name: f\n    options: [x, 'y']\n",
         model("a",
               [](Model& m) {
                   m.dimensions.push_back(Dimension{"d", std::nullopt, std::nullopt, false, std::nullopt});
                   // `options: []` gives an empty vector, which is kept distinct from an absent
                   // list (`std::nullopt`).
                   m.dimensions.push_back(Dimension{"e", std::nullopt, std::nullopt, true, std::vector<std::string>{}});
                   m.dimensions.push_back(
                       Dimension{"f", std::nullopt, std::nullopt, false, std::vector<std::string>{"x", "y"}});
               })},
        {"metric without args", "name: a\nmetrics:\n  - name: m\n    expr: sum(x)\n",
         model("a",
               [](Model& m) {
                   // `args` defaults to empty when the key is absent.
                   m.metrics.push_back(Metric{"m", "sum(x)", std::nullopt, {}});
               })},
        {"free text in type and cardinality",
         "name: a\nentities:\n  - name: e\n    source_col: s\n    ref_col: r\n    type: whatever\n"
         "    cardinality: lots\n",
         model("a",
               [](Model& m) {
                   // `type` and `cardinality` take any text; no set of allowed values is checked.
                   m.entities.push_back(Relationship{"e", "s", "r", "whatever", "lots", std::nullopt});
               })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.yaml), c.expected);
    }
}

// Holds values that must be quoted or escaped on write: a ": " inside text, an all-digit schema,
// the options "yes", "null" and "- x", "" versus absent, an embedded newline and "~". It also
// holds non-ASCII text, which is written plain.
Model full_model() {
    return model("orders", [](Model& m) {
        m.description = "All orders: placed, shipped & returned";
        m.data_source_name = "pg";
        m.database = "shop";
        m.schema = "2024";
        m.dimensions.push_back(
            Dimension{"status", "", "text", true, std::vector<std::string>{"yes", "null", "- x", "已发货"}});
        m.dimensions.push_back(Dimension{"id", std::nullopt, std::nullopt, false, std::nullopt});
        m.measures.push_back(Measure{"amount", "Total\nin dollars", "numeric"});
        m.metrics.push_back(Metric{"revenue", "sum(amount) * 1.0", std::nullopt, {Argument{"since", "date", "From"}}});
        m.filters.push_back(Filter{"recent", "order_date > {since}", "~", {}});
        m.entities.push_back(Relationship{"customers", "customer_id", "id", std::nullopt, std::nullopt, std::nullopt});
    });
}

// The writer double-quotes those values and writes `\n` for the newline; text like `sum(amount) *
// 1.0` and `order_date > {since}` stays plain. Keys follow a fixed order for each record type: for
// example `expr` comes before `description` in metrics, and `description` comes last in entities.
TEST(ModelRecords, WritesKeysInOrderWithNullsAndLocationOnlyWhenPresent) {
    EXPECT_EQ(written(full_model()),
              "name: orders\n"
              "description: \"All orders: placed, shipped & returned\"\n"
              "data_source_name: pg\n"
              "database: shop\n"
              "schema: \"2024\"\n"
              "dimensions:\n"
              "  - name: status\n"
              "    description: \"\"\n"
              "    type: text\n"
              "    searchable: true\n"
              "    options:\n"
              "      - \"yes\"\n"
              "      - \"null\"\n"
              "      - \"- x\"\n"
              "      - 已发货\n"
              "  - name: id\n"
              "    description: null\n"
              "    type: null\n"
              "    searchable: false\n"
              "    options: null\n"
              "measures:\n"
              "  - name: amount\n"
              "    description: \"Total\\nin dollars\"\n"
              "    type: numeric\n"
              "metrics:\n"
              "  - name: revenue\n"
              "    expr: sum(amount) * 1.0\n"
              "    description: null\n"
              "    args:\n"
              "      - name: since\n"
              "        type: date\n"
              "        description: From\n"
              "filters:\n"
              "  - name: recent\n"
              "    expr: order_date > {since}\n"
              "    description: \"~\"\n"
              "    args: []\n"
              "entities:\n"
              "  - name: customers\n"
              "    source_col: customer_id\n"
              "    ref_col: id\n"
              "    type: null\n"
              "    cardinality: null\n"
              "    description: null\n");
}

// Besides the full model, this covers an empty name, a present but empty `data_source_name` (which
// must not come back as absent) and a `schema` of "null" that must come back as text.
TEST(ModelRecords, WrittenTextReadsBackAsTheSameModel) {
    const std::vector<Model> models = {model("orders"), full_model(), model("", [](Model& m) {
                                           m.data_source_name = "";
                                           m.schema = "null";
                                       })};
    for (const Model& m : models) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ(read(written(m)), m);
    }
}

TEST(ModelRecords, TruncatedTextReadsOrFailsCleanly) {
    const std::string text = written(full_model());
    // Tries every prefix length from 0 to the full text, including the empty and the complete
    // document.
    for (std::size_t size = 0; size <= text.size(); ++size) {
        const auto model = model_from_yaml(text.substr(0, size));
        // A prefix may still read as a valid model, for example one cut at a record boundary; only
        // failures are checked, and they must carry a message.
        if (!model) {
            EXPECT_FALSE(model.error().outermost().empty());
        }
    }
}

}  // namespace

}  // namespace unit_semantic_layer_models_test
