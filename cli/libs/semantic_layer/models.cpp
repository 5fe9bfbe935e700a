/*
 * Converts the semantic-model records to and from YAML. Each decode overload opens a RecordReader
 * under the record's name, binds every key it accepts to a field of `out`, and returns the
 * reader's final status; model_from_yaml gives the text to the document decoder, which reaches
 * these overloads for the nested records. Each write overload emits one mapping in declaration
 * order, and write_list sends each list item through the overload for its type, so writing a Model
 * descends through dimensions, measures, metrics, filters, relationships and the arguments inside
 * expressions. model_to_yaml runs that write on a fresh Writer and returns the writer's text.
 */
#include "semantic_layer/models.hpp"

#include <utility>

namespace semantic_layer::models {

namespace yaml = platform::yaml;

namespace {

// Metric and Filter share their shape; only the record name differs.
template <class T>
yaml::DecodeStatus decode_expression(const yaml::Node& node, T& out, std::string_view record) {
    // The reader is given "struct Metric" or "struct Filter", so the two records decode under
    // their own names even though they share this code.
    yaml::RecordReader r(node, record);
    r.required("name", out.name);
    r.required("expr", out.expr);
    r.optional("description", out.description);
    r.optional("args", out.args);
    return r.finish();
}

// The write overload is chosen by T, so lists nest: a metric's args come back through this
// template as Arguments. An empty vector still gives an empty sequence, never null or a missing
// key.
template <class T>
void write_list(yaml::Writer& w, const std::vector<T>& items) {
    w.begin_sequence();
    for (const T& item : items) write(w, item);
    w.end_sequence();
}

// Options are bare strings with no record writer, so each one is emitted as a scalar.
void write_strings(yaml::Writer& w, const std::vector<std::string>& items) {
    w.begin_sequence();
    for (const std::string& item : items) w.string(item);
    w.end_sequence();
}

// The args key is always written, as an empty sequence when the expression takes no arguments.
template <class T>
void write_expression(yaml::Writer& w, const T& value) {
    w.begin_mapping();
    w.field("name", value.name);
    w.field("expr", value.expr);
    w.field("description", value.description);
    w.key("args");
    write_list(w, value.args);
    w.end_mapping();
}

}  // namespace

// Only name and type are required; a missing one makes finish() report failure.
yaml::DecodeStatus decode(const yaml::Node& node, Argument& out) {
    yaml::RecordReader r(node, "struct Argument");
    r.required("name", out.name);
    r.required("type", out.type);
    r.optional("description", out.description);
    return r.finish();
}

yaml::DecodeStatus decode(const yaml::Node& node, Metric& out) { return decode_expression(node, out, "struct Metric"); }

yaml::DecodeStatus decode(const yaml::Node& node, Filter& out) { return decode_expression(node, out, "struct Filter"); }

// Options is an optional list, so an absent key and an empty list stay different values.
yaml::DecodeStatus decode(const yaml::Node& node, Dimension& out) {
    yaml::RecordReader r(node, "struct Dimension");
    r.required("name", out.name);
    r.optional("description", out.description);
    r.optional("type", out.type);
    r.optional("searchable", out.searchable);
    r.optional("options", out.options);
    return r.finish();
}

yaml::DecodeStatus decode(const yaml::Node& node, Measure& out) {
    yaml::RecordReader r(node, "struct Measure");
    r.required("name", out.name);
    r.optional("description", out.description);
    r.optional("type", out.type);
    return r.finish();
}

// A relationship needs both columns besides its name; type, cardinality and description may be
// missing.
yaml::DecodeStatus decode(const yaml::Node& node, Relationship& out) {
    yaml::RecordReader r(node, "struct Relationship");
    r.required("name", out.name);
    r.required("source_col", out.source_col);
    r.required("ref_col", out.ref_col);
    r.optional("type", out.type);
    r.optional("cardinality", out.cardinality);
    r.optional("description", out.description);
    return r.finish();
}

// Only the name is required; relationships are read from the key "entities".
yaml::DecodeStatus decode(const yaml::Node& node, Model& out) {
    yaml::RecordReader r(node, "struct Model");
    r.required("name", out.name);
    r.optional("description", out.description);
    r.optional("data_source_name", out.data_source_name);
    r.optional("database", out.database);
    r.optional("schema", out.schema);
    r.optional("dimensions", out.dimensions);
    r.optional("measures", out.measures);
    r.optional("metrics", out.metrics);
    r.optional("filters", out.filters);
    r.optional("entities", out.entities);
    return r.finish();
}

void write(yaml::Writer& w, const Argument& value) {
    w.begin_mapping();
    w.field("name", value.name);
    w.field("type", value.type);
    w.field("description", value.description);
    w.end_mapping();
}

void write(yaml::Writer& w, const Metric& value) { write_expression(w, value); }

void write(yaml::Writer& w, const Filter& value) { write_expression(w, value); }

// Absent options become an explicit null while an empty list becomes an empty sequence, keeping
// the two cases apart in the output.
void write(yaml::Writer& w, const Dimension& value) {
    w.begin_mapping();
    w.field("name", value.name);
    w.field("description", value.description);
    w.field("type", value.type);
    w.field("searchable", value.searchable);
    w.key("options");
    if (value.options) {
        write_strings(w, *value.options);
    } else {
        w.null();
    }
    w.end_mapping();
}

void write(yaml::Writer& w, const Measure& value) {
    w.begin_mapping();
    w.field("name", value.name);
    w.field("description", value.description);
    w.field("type", value.type);
    w.end_mapping();
}

void write(yaml::Writer& w, const Relationship& value) {
    w.begin_mapping();
    w.field("name", value.name);
    w.field("source_col", value.source_col);
    w.field("ref_col", value.ref_col);
    w.field("type", value.type);
    w.field("cardinality", value.cardinality);
    w.field("description", value.description);
    w.end_mapping();
}

void write(yaml::Writer& w, const Model& value) {
    w.begin_mapping();
    w.field("name", value.name);
    w.field("description", value.description);
    // Where the data lives is left out when unknown, rather than written as null.
    const std::pair<std::string_view, const std::optional<std::string>*> location[] = {
        {"data_source_name", &value.data_source_name},
        {"database", &value.database},
        {"schema", &value.schema},
    };
    // Walks the three location fields through pointers, writing key and value only for present
    // ones; the table's order is the order they appear in.
    for (const auto& [key, field] : location) {
        if (!*field) continue;
        w.key(key);
        w.string(**field);
    }
    // The five lists are always written, as empty sequences when the model has none.
    w.key("dimensions");
    write_list(w, value.dimensions);
    w.key("measures");
    write_list(w, value.measures);
    w.key("metrics");
    write_list(w, value.metrics);
    w.key("filters");
    write_list(w, value.filters);
    w.key("entities");
    write_list(w, value.entities);
    w.end_mapping();
}

// A decode failure becomes a plain-text error through platform::fail; on success the decoded model
// is moved out rather than copied.
platform::Result<Model> model_from_yaml(std::string_view text) {
    auto model = yaml::decode_document<Model>(text);
    if (!model) return platform::fail(model.error().text());
    return std::move(*model);
}

// Returns finish()'s Result, so an error from the writer reaches the caller instead of partial
// text.
platform::Result<std::string> model_to_yaml(const Model& model) {
    yaml::Writer w;
    write(w, model);
    return w.finish();
}

}  // namespace semantic_layer::models
