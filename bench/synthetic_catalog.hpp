/*
 * Builds a catalog.json text in memory by appending to one string through a Writer whose Mersenne
 * Twister, seeded from the shape, makes every random choice. synthetic_catalog writes a fixed
 * metadata block, then the nodes, then the sources, then a null errors field. Each node goes
 * through node, which calls table_metadata, then column once per column, then stats, in that
 * order. Every pick draws from the same generator in a fixed call order, so one shape always gives
 * the same text, and adding or moving a pick changes every later value.
 */
#pragma once
// A dbt-like catalog.json for benchmarks: `nodes` models, seeds, snapshots and
// tests of `columns` columns each, plus a tenth as many sources, in the layout
// dbt writes (", " and ": " separators, one line). Deterministic for a seed.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace bench {

struct SyntheticCatalogShape {
    std::size_t nodes = 1000;
    std::size_t columns = 20;
    std::uint32_t seed = 42;
    // Only the unique_id prefix changes: the resource-type pick is still drawn, so names, columns
    // and stats match the mixed catalog of the same seed.
    bool models_only = false;  // every node a model (no seeds, snapshots or tests)
};

namespace synthetic_catalog_detail {

inline constexpr std::string_view column_types[] = {
    "integer",
    "bigint",
    "numeric(38,2)",
    "double precision",
    "character varying(256)",
    "text",
    "boolean",
    "date",
    "timestamp without time zone",
    "timestamp with time zone",
};
inline constexpr std::string_view words[] = {
    "order",   "customer", "amount",  "status",   "created", "updated", "region", "product",
    "channel", "discount", "payment", "shipping", "account", "session", "event",  "revenue",
};
// Three of the six entries are model, so pick(6) gives a model half the time and a seed, snapshot
// or test a sixth each.
inline constexpr std::string_view resource_types[] = {"model", "model", "model", "seed", "snapshot", "test"};

class Writer {
public:
    explicit Writer(std::uint32_t seed) : random_(seed) {}

    // n must be at least 1; every caller passes a nonzero size.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    // pick(100) gives 0 to 99, so chance(60) is true for 0 to 59, 60 times in 100.
    bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }

    // Writes the text as it is, with no escaping, so callers pass text that is already valid
    // inside JSON quotes.
    void string(std::string_view s) {
        out += '"';
        out += s;
        out += '"';
    }
    void key(std::string_view k) {
        string(k);
        out += ": ";
    }
    // The index suffix keeps names distinct within one loop even when the two words repeat, e.g.
    // index 7 ends in "_7".
    std::string identifier(std::size_t i) {
        std::string name(words[pick(std::size(words))]);
        name += '_';
        name += words[pick(std::size(words))];
        name += '_';
        name += std::to_string(i);
        return name;
    }
    void comment() {
        if (chance(60)) {
            out += "null";
            return;
        }
        std::string text = "The ";
        for (int w = 0; w < 8; ++w) {
            text += words[pick(std::size(words))];
            text += ' ';
        }
        // The escaped quotes make the decoder handle escapes inside comment strings.
        text += "of the record, as \\\"reported\\\" upstream.";
        string(text);
    }

    void table_metadata(std::string_view schema, std::string_view name) {
        out += '{';
        // Each line appends key, value and separator in order through the comma operator; swapping
        // them would break the JSON.
        key("type"), string(chance(70) ? "BASE TABLE" : "VIEW"), out += ", ";
        key("schema"), string(schema), out += ", ";
        key("name"), string(name), out += ", ";
        key("database"), string("warehouse"), out += ", ";
        key("comment"), comment(), out += ", ";
        key("owner"), string("transformer");
        out += '}';
    }

    void column(std::size_t index, const std::string& name) {
        out += '{';
        key("type"), string(column_types[pick(std::size(column_types))]), out += ", ";
        key("index"), out += std::to_string(index), out += ", ";
        key("name"), string(name), out += ", ";
        key("comment"), comment();
        out += '}';
    }

    // value goes in raw, so a string value must arrive already quoted.
    void stat(std::string_view id, std::string_view label, std::string_view value, bool include) {
        out += '{';
        key("id"), string(id), out += ", ";
        key("label"), string(label), out += ", ";
        key("value"), out += value, out += ", ";
        key("include"), out += include ? "true" : "false", out += ", ";
        key("description"), string("Statistics collected by the warehouse for this relation");
        out += '}';
    }

    void stats() {
        out += '{';
        if (chance(50)) {
            key("has_stats"), stat("has_stats", "Has Stats?", "false", false);
        } else {
            key("row_count"), stat("row_count", "Row Count", std::to_string(pick(10'000'000)), true), out += ", ";
            // The ".0" suffix makes bytes a JSON number with a fraction, not an integer.
            key("bytes"), stat("bytes", "Approximate Size", std::to_string(pick(1'000'000'000)) + ".0", true),
                out += ", ";
            key("last_modified"), stat("last_modified", "Last Modified", "\"2024-03-01 10:22UTC\"", true), out += ", ";
            key("has_stats"), stat("has_stats", "Has Stats?", "true", false);
        }
        out += '}';
    }

    void node(std::string_view unique_id, std::string_view schema, std::string_view name, std::size_t columns) {
        out += '{';
        key("metadata"), table_metadata(schema, name), out += ", ";
        key("columns"), out += '{';
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string column_name = identifier(c);
            if (c > 0) out += ", ";
            key(column_name), column(c + 1, column_name);
        }
        out += "}, ";
        key("stats"), stats(), out += ", ";
        key("unique_id"), string(unique_id);
        out += '}';
    }

    std::string out;

private:
    std::mt19937 random_;
};

}  // namespace synthetic_catalog_detail

inline std::string synthetic_catalog(const SyntheticCatalogShape& shape) {
    synthetic_catalog_detail::Writer w(shape.seed);
    auto& out = w.out;
    // About 170 bytes per column and 1200 per node, e.g. 5000 nodes of 50 columns reserve 48.5
    // million bytes; sources are not counted, so the string may still grow.
    out.reserve(shape.nodes * (shape.columns * 170 + 1200));
    out += '{';
    w.key("metadata"), out += '{';
    w.key("dbt_schema_version"), w.string("https://schemas.getdbt.com/dbt/catalog/v1.json"), out += ", ";
    w.key("dbt_version"), w.string("1.7.4"), out += ", ";
    w.key("generated_at"), w.string("2024-03-01T10:22:33.123456Z"), out += ", ";
    w.key("invocation_id"), w.string("5e1f07d4-8f0a-4c7e-9d6b-0b8e5f3a2c11"), out += ", ";
    w.key("env"), out += "{}";
    out += "}, ";
    w.key("nodes"), out += '{';
    for (std::size_t n = 0; n < shape.nodes; ++n) {
        const std::string name = w.identifier(n);
        const std::string_view type = synthetic_catalog_detail::resource_types[w.pick(6)];
        const std::string unique_id = std::string(shape.models_only ? "model" : type) + ".shop." + name;
        if (n > 0) out += ", ";
        w.key(unique_id), w.node(unique_id, "analytics", name, shape.columns);
    }
    out += "}, ";
    w.key("sources"), out += '{';
    // Integer division: fewer than 10 nodes give no sources.
    for (std::size_t n = 0; n < shape.nodes / 10; ++n) {
        const std::string name = w.identifier(n);
        const std::string unique_id = "source.shop.raw." + name;
        if (n > 0) out += ", ";
        w.key(unique_id), w.node(unique_id, "raw", name, shape.columns);
    }
    out += "}, ";
    w.key("errors"), out += "null";
    out += '}';
    return out;
}

}  // namespace bench
