// YAML read speed: libyaml's raw event rate against our parse into the node
// tree plus record decoding, on synthetic semantic-model files.

#include <yaml.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/yaml_decode.hpp"
#include "synthetic_models.hpp"

namespace {

using platform::yaml::DecodeStatus;
using platform::yaml::Node;
using platform::yaml::RecordReader;

struct Argument {
    std::string name;
    std::string type;
    std::optional<std::string> description;
};
struct Dimension {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> type;
    bool searchable = false;
    std::optional<std::vector<std::string>> options;
};
struct Measure {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> type;
};
struct Metric {
    std::string name;
    std::string expr;
    std::optional<std::string> description;
    std::vector<Argument> args;
};
struct Relationship {
    std::string name;
    std::string source_col;
    std::string ref_col;
    std::optional<std::string> type;
    std::optional<std::string> cardinality;
    std::optional<std::string> description;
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
    std::vector<Metric> filters;
    std::vector<Relationship> entities;
};

DecodeStatus decode(const Node& node, Argument& a) {
    RecordReader r(node, "struct Argument");
    r.required("name", a.name);
    r.required("type", a.type);
    r.optional("description", a.description);
    return r.finish();
}
DecodeStatus decode(const Node& node, Dimension& d) {
    RecordReader r(node, "struct Dimension");
    r.required("name", d.name);
    r.optional("description", d.description);
    r.optional("type", d.type);
    r.optional("searchable", d.searchable);
    r.optional("options", d.options);
    return r.finish();
}
DecodeStatus decode(const Node& node, Measure& m) {
    RecordReader r(node, "struct Measure");
    r.required("name", m.name);
    r.optional("description", m.description);
    r.optional("type", m.type);
    return r.finish();
}
DecodeStatus decode(const Node& node, Metric& m) {
    RecordReader r(node, "struct Metric");
    r.required("name", m.name);
    r.required("expr", m.expr);
    r.optional("description", m.description);
    r.optional("args", m.args);
    return r.finish();
}
DecodeStatus decode(const Node& node, Relationship& e) {
    RecordReader r(node, "struct Relationship");
    r.required("name", e.name);
    r.required("source_col", e.source_col);
    r.required("ref_col", e.ref_col);
    r.optional("type", e.type);
    r.optional("cardinality", e.cardinality);
    r.optional("description", e.description);
    return r.finish();
}
DecodeStatus decode(const Node& node, Model& m) {
    RecordReader r(node, "struct Model");
    r.required("name", m.name);
    r.optional("description", m.description);
    r.optional("data_source_name", m.data_source_name);
    r.optional("database", m.database);
    r.optional("schema", m.schema);
    r.optional("dimensions", m.dimensions);
    r.optional("measures", m.measures);
    r.optional("metrics", m.metrics);
    r.optional("filters", m.filters);
    r.optional("entities", m.entities);
    return r.finish();
}

// libyaml alone: every event of every file, nothing kept.
std::size_t raw_events(const std::vector<std::string>& files) {
    std::size_t events = 0;
    for (const std::string& text : files) {
        yaml_parser_t parser;
        yaml_parser_initialize(&parser);
        yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
        bool done = false;
        while (!done) {
            yaml_event_t event;
            if (!yaml_parser_parse(&parser, &event)) {
                std::fprintf(stderr, "libyaml failed: %s\n", parser.problem);
                std::exit(1);
            }
            done = event.type == YAML_STREAM_END_EVENT;
            yaml_event_delete(&event);
            ++events;
        }
        yaml_parser_delete(&parser);
    }
    return events;
}

std::size_t decode_all(const std::vector<std::string>& files) {
    std::size_t dimensions = 0;
    for (const std::string& text : files) {
        auto model = platform::yaml::decode_document<Model>(text);
        if (!model) {
            std::fprintf(stderr, "decode failed: %s\n", model.error().text().c_str());
            std::exit(1);
        }
        dimensions += model->dimensions.size();
    }
    return dimensions;
}

// Best of several runs, in seconds.
template <class F>
double best_seconds(int runs, F&& f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

int main() {
    const std::vector<std::string> files = bench::synthetic_model_files(2000);
    std::size_t bytes = 0;
    for (const auto& f : files) bytes += f.size();
    const double mb = static_cast<double>(bytes) / 1e6;

    std::size_t events = 0;
    std::size_t dimensions = 0;
    const int runs = 7;
    const double raw = best_seconds(runs, [&] { events = raw_events(files); });
    const double ours = best_seconds(runs, [&] { dimensions = decode_all(files); });

    std::printf("yaml_decode_bench: %zu files, %.1f MB, %zu events, %zu dimensions (best of %d runs)\n", files.size(),
                mb, events, dimensions, runs);
    std::printf("  libyaml events only      : %8.1f MB/s\n", mb / raw);
    std::printf("  parse + decode (records) : %8.1f MB/s\n", mb / ours);
    std::printf("  ratio                    : %8.0f %% (target >= 60 %%)\n", 100.0 * raw / ours);
    return 0;
}
