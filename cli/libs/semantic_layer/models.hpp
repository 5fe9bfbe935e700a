#pragma once
// One semantic model as a semantic-model YAML file holds it, and its YAML form
// in both directions.
//
// Reading is all or nothing: the first error anywhere fails the whole model.
// Writing emits every key in declaration order; optional values that are
// absent are written as null, except a model's data source, database and
// schema, which are left out. Keys these records do not define are skipped on
// reading and never written.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/yaml/decode.hpp"
#include "platform/yaml/writer.hpp"

namespace semantic_layer::models {

// A typed parameter of a metric or filter expression.
struct Argument {
    std::string name;
    std::string type;
    std::optional<std::string> description;

    bool operator==(const Argument&) const = default;
};

// A named aggregate expression over the model.
struct Metric {
    std::string name;
    std::string expr;
    std::optional<std::string> description;
    std::vector<Argument> args;

    bool operator==(const Metric&) const = default;
};

// A named boolean expression over the model; shaped like a metric.
struct Filter {
    std::string name;
    std::string expr;
    std::optional<std::string> description;
    std::vector<Argument> args;

    bool operator==(const Filter&) const = default;
};

// A column the model can be grouped or filtered by.
struct Dimension {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> type;
    bool searchable = false;
    std::optional<std::vector<std::string>> options;

    bool operator==(const Dimension&) const = default;
};

// A numeric column that can be aggregated.
struct Measure {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> type;

    bool operator==(const Measure&) const = default;
};

// A link to another model: source_col of this model refers to ref_col.
struct Relationship {
    std::string name;
    std::string source_col;
    std::string ref_col;
    std::optional<std::string> type;
    std::optional<std::string> cardinality;
    std::optional<std::string> description;

    bool operator==(const Relationship&) const = default;
};

struct Model {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> data_source_name;
    std::optional<std::string> database;
    std::optional<std::string> schema;
    std::vector<Dimension> dimensions;
    std::vector<Measure> measures;
    std::vector<Metric> metrics;
    std::vector<Filter> filters;
    std::vector<Relationship> entities;  // kept under the key "entities"

    bool operator==(const Model&) const = default;
};

// Record readers for the YAML decoder (found by argument-dependent lookup).
platform::yaml::DecodeStatus decode(const platform::yaml::Node& node, Argument& out);
platform::yaml::DecodeStatus decode(const platform::yaml::Node& node, Metric& out);
platform::yaml::DecodeStatus decode(const platform::yaml::Node& node, Filter& out);
platform::yaml::DecodeStatus decode(const platform::yaml::Node& node, Dimension& out);
platform::yaml::DecodeStatus decode(const platform::yaml::Node& node, Measure& out);
platform::yaml::DecodeStatus decode(const platform::yaml::Node& node, Relationship& out);
platform::yaml::DecodeStatus decode(const platform::yaml::Node& node, Model& out);

// Record writers: each emits one mapping.
void write(platform::yaml::Writer& writer, const Argument& value);
void write(platform::yaml::Writer& writer, const Metric& value);
void write(platform::yaml::Writer& writer, const Filter& value);
void write(platform::yaml::Writer& writer, const Dimension& value);
void write(platform::yaml::Writer& writer, const Measure& value);
void write(platform::yaml::Writer& writer, const Relationship& value);
void write(platform::yaml::Writer& writer, const Model& value);

// Reads the text of one YAML document as a model. The error text is the
// reader's message followed by its position.
platform::Result<Model> model_from_yaml(std::string_view text);

// The model as the text of one YAML document.
platform::Result<std::string> model_to_yaml(const Model& model);

}  // namespace semantic_layer::models
