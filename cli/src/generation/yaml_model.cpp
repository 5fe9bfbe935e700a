/*
 * Decodes and encodes the semantic-model records. Each decode overload reads its record's known
 * keys with a RecordReader, then stores every other key in other_keys. from_yaml decodes a whole
 * document this way, with the model's dimensions and measures going through their own overloads.
 * to_yaml writes the same keys in the same order through yaml::Writer. The helpers in the
 * anonymous namespace skip absent values and empty lists, and write other_keys last.
 */
#include "generation/yaml_model.hpp"

#include <utility>

#include "platform/yaml/decode.hpp"
#include "platform/yaml/writer.hpp"

namespace kivi_cli::generation {

namespace yaml = platform::yaml;
using yaml::DecodeStatus;
using yaml::Node;

static DecodeStatus decode(const Node& node, YamlDimension& d) {
    yaml::RecordReader r(node, "struct YamlDimension");
    r.required("name", d.name);
    r.optional("description", d.description);
    r.optional("type", d.type);
    r.optional("searchable", d.searchable);
    r.optional("options", d.options);
    // Keys not read above are kept here, so to_yaml can give them back.
    r.keep_unknown(d.other_keys);
    return r.finish();
}

static DecodeStatus decode(const Node& node, YamlMeasure& m) {
    yaml::RecordReader r(node, "struct YamlMeasure");
    r.required("name", m.name);
    r.optional("description", m.description);
    r.optional("type", m.type);
    r.keep_unknown(m.other_keys);
    return r.finish();
}

static DecodeStatus decode(const Node& node, YamlModel& m) {
    yaml::RecordReader r(node, "struct YamlModel");
    r.required("name", m.name);
    r.optional("description", m.description);
    r.optional("data_source_name", m.data_source_name);
    r.optional("database", m.database);
    r.optional("schema", m.schema);
    r.optional("dimensions", m.dimensions);
    r.optional("measures", m.measures);
    r.keep_unknown(m.other_keys);
    return r.finish();
}

namespace {

// An absent value writes no key at all rather than a null.
void optional_string(yaml::Writer& w, std::string_view key, const std::optional<std::string>& value) {
    if (!value) return;
    w.key(key);
    w.string(*value);
}

void write_other_keys(yaml::Writer& w, const std::vector<yaml::OwnedEntry>& entries) {
    for (const yaml::OwnedEntry& e : entries) {
        // Key and value are written as whole nodes, so nested values and keys that are not strings
        // come back as they were read.
        w.node(e.key);
        w.node(e.value);
    }
}

void write(yaml::Writer& w, const YamlDimension& d) {
    w.begin_mapping();
    w.field("name", d.name);
    optional_string(w, "description", d.description);
    optional_string(w, "type", d.type);
    // false is the default and is left out. A file holding "searchable: false" is therefore
    // rewritten without that key.
    if (d.searchable) w.field("searchable", true);
    // Options that are present but empty still write "options" with an empty sequence, unlike
    // dimensions and measures, which entry_list drops when empty.
    if (d.options) {
        w.key("options");
        w.begin_sequence();
        for (const std::string& option : *d.options) w.string(option);
        w.end_sequence();
    }
    write_other_keys(w, d.other_keys);
    w.end_mapping();
}

void write(yaml::Writer& w, const YamlMeasure& m) {
    w.begin_mapping();
    w.field("name", m.name);
    optional_string(w, "description", m.description);
    optional_string(w, "type", m.type);
    write_other_keys(w, m.other_keys);
    w.end_mapping();
}

template <class Entry>
void entry_list(yaml::Writer& w, std::string_view key, const std::vector<Entry>& entries) {
    // An empty list writes no key, so a model without measures has no "measures" entry.
    if (entries.empty()) return;
    w.key(key);
    w.begin_sequence();
    // The element type picks the YamlDimension or YamlMeasure overload of write.
    for (const Entry& e : entries) write(w, e);
    w.end_sequence();
}

}  // namespace

yaml::DecodeResult<YamlModel> YamlModel::from_yaml(std::string_view text) {
    return yaml::decode_document<YamlModel>(text);
}

platform::Result<std::string> YamlModel::to_yaml() const {
    yaml::Writer w;
    w.begin_mapping();
    w.field("name", name);
    optional_string(w, "description", description);
    optional_string(w, "data_source_name", data_source_name);
    optional_string(w, "database", database);
    optional_string(w, "schema", schema);
    entry_list(w, "dimensions", dimensions);
    entry_list(w, "measures", measures);
    write_other_keys(w, other_keys);
    w.end_mapping();
    // finish gives either the whole document text or the writer's error.
    return w.finish();
}

}  // namespace kivi_cli::generation
