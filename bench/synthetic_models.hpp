/*
 * Builds benchmark YAML text by joining strings from fixed word and sentence tables. One
 * std::mt19937, passed by reference, drives every helper. synthetic_model_files seeds the
 * generator once and calls synthetic_model_yaml for each index in turn, and each call draws names,
 * counts, types and descriptions from that same generator. The output therefore depends on the
 * exact order of draws: reordering or adding a single rng() call changes every later file. The
 * description helper writes its own key and ends with a newline, while the caller must already
 * have written the indentation in front of it.
 */
#pragma once
// Synthetic semantic-model YAML files of realistic size and shape, for
// benchmarks: a name and description, data location, 10-20 dimensions and
// measures (or as many as asked) with descriptions (some with options, some searchable), a few
// metrics and filters with typed arguments, and entities. Deterministic for a
// given seed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

namespace synthetic_detail {

// 24 words, so a two-part identifier has 576 possible spellings; the numeric suffix the callers
// append keeps names in one list distinct anyway.
inline constexpr std::string_view words[] = {
    "order",   "customer", "amount", "status", "region",   "product", "channel", "revenue",
    "created", "updated",  "total",  "net",    "discount", "country", "segment", "category",
    "payment", "shipping", "unit",   "price",  "quantity", "margin",  "refund",  "session",
};
// Sentences containing ': ' or a double quote take the single-quoted branch of description; the
// others are written plain there.
inline constexpr std::string_view sentences[] = {
    "Identifier of the record as it comes from the source system.",
    "Timestamp at which the row was last changed, in UTC.",
    "Monetary value in the reporting currency, after discounts but before tax.",
    "订单的当前状态，取值见选项列表。",
    "Derived in the staging layer: see the dbt model for the exact logic.",
    "Free-text label entered by the sales team; may contain \"quotes\" and: colons.",
    "Sum of all line items; NULL when the order has no lines yet.",
};
inline constexpr std::string_view types[] = {"string", "integer", "number", "timestamp", "boolean", "date"};
inline constexpr std::string_view measure_types[] = {"sum", "average", "count", "count_distinct", "max", "min"};

// Consumes exactly one draw per call; the index is rng() modulo the table length, e.g. modulo 24
// for words.
inline std::string_view pick(std::mt19937& rng, auto const& list) { return list[rng() % std::size(list)]; }

// Joins `parts` words with underscores, e.g. two parts give "order_amount"; zero parts give an
// empty string.
inline std::string identifier(std::mt19937& rng, std::size_t parts) {
    std::string out;
    for (std::size_t i = 0; i < parts; ++i) {
        if (i) out += '_';
        out += pick(rng, words);
    }
    return out;
}

inline void description(std::string& out, std::mt19937& rng, std::string_view indent) {
    // Three styles: 0 gives a literal block of three sentences, 1 a double-quoted scalar, and 2
    // and 3 (half the draws) a plain or single-quoted one.
    switch (rng() % 4) {
        case 0:  // literal block over several lines
            out += "description: |\n";
            for (int i = 0; i < 3; ++i) {
                // Block lines sit two spaces deeper than the key's own indent, so with indent "
                // " the sentences start at column 6.
                out += indent;
                out += "  ";
                out += pick(rng, sentences);
                out += '\n';
            }
            return;
        case 1:
            out += "description: \"";
            for (const char c : pick(rng, sentences)) {
                // Inside double quotes only the quote character is escaped; none of the sentences
                // contains a backslash that would need escaping too.
                if (c == '"') out += '\\';
                out += c;
            }
            out += "\"\n";
            return;
        default: {
            const std::string_view s = pick(rng, sentences);
            // A plain scalar containing ': ' or a quote is written in single quotes instead; none
            // of the sentences holds a single quote, which would have to be doubled there.
            if (s.find(": ") != std::string_view::npos || s.find('"') != std::string_view::npos) {
                out += "description: '";
                out += s;
                out += "'\n";
            } else {
                out += "description: ";
                out += s;
                out += '\n';
            }
        }
    }
}

}  // namespace synthetic_detail

// How many dimensions and measures each model has: 10 to 20 of each, drawn
// at random, where none is given.
struct ModelShape {
    // Unset means a random count from 10 to 20; a set value, zero included, is used as is.
    std::optional<std::size_t> dimensions;
    std::optional<std::size_t> measures;
};

// One model file.
inline std::string synthetic_model_yaml(std::size_t index, std::mt19937& rng, const ModelShape& shape = {}) {
    using namespace synthetic_detail;
    std::string out;
    out.reserve(8192);
    // The index suffix, e.g. "order_status_3", keeps model names distinct across the files of one
    // run.
    out += "name: " + identifier(rng, 2) + "_" + std::to_string(index) + "\n";
    description(out, rng, "");
    out += "data_source_name: warehouse\ndatabase: analytics\nschema: marts\n";

    out += "dimensions:\n";
    // 10 + rng() % 11 spans 10 to 20 inclusive; the draw is taken only when no count is set, so
    // setting a count shifts the random sequence of everything after it.
    const std::size_t dimensions = shape.dimensions ? *shape.dimensions : 10 + rng() % 11;
    for (std::size_t i = 0; i < dimensions; ++i) {
        out += "  - name: " + identifier(rng, 2) + "_" + std::to_string(i) + "\n    ";
        description(out, rng, "    ");
        out += "    type: ";
        out += pick(rng, types);
        out += '\n';
        // About one dimension in three is searchable, and one in four gets four one-word options.
        if (rng() % 3 == 0) out += "    searchable: true\n";
        if (rng() % 4 == 0) {
            out += "    options:\n";
            for (int k = 0; k < 4; ++k) out += "      - " + identifier(rng, 1) + "\n";
        }
    }

    out += "measures:\n";
    const std::size_t measures = shape.measures ? *shape.measures : 10 + rng() % 11;
    for (std::size_t i = 0; i < measures; ++i) {
        out += "  - name: " + identifier(rng, 2) + "_" + std::to_string(i) + "\n    ";
        description(out, rng, "    ");
        out += "    type: ";
        out += pick(rng, measure_types);
        out += '\n';
    }

    for (const std::string_view list : {"metrics", "filters"}) {
        out += list;
        out += ":\n";
        // 2 to 4 entries each for metrics and filters, all with the same threshold expression
        // shape.
        const std::size_t count = 2 + rng() % 3;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string column = identifier(rng, 2);
            out += "  - name: " + identifier(rng, 2) + "_" + std::to_string(i) + "\n";
            out += "    expr: SUM(" + column + ") FILTER (WHERE " + column + " > {{ threshold }})\n    ";
            description(out, rng, "    ");
            out += "    args:\n";
            out += "      - name: threshold\n        type: number\n        description: Lower bound, exclusive.\n";
            // Half the entries add a second argument whose description is an explicit YAML null.
            if (rng() % 2) out += "      - name: region\n        type: string\n        description: null\n";
        }
    }

    out += "entities:\n";
    // 1 to 3 entities per model; unlike the lists above, their names carry no index suffix.
    const std::size_t entities = 1 + rng() % 3;
    for (std::size_t i = 0; i < entities; ++i) {
        out += "  - name: " + identifier(rng, 1) + "s\n";
        out += "    source_col: " + identifier(rng, 1) + "_id\n";
        out += "    ref_col: id\n";
        out += "    type: foreign\n    cardinality: many_to_one\n    ";
        description(out, rng, "    ");
    }
    return out;
}

// `count` model files.
inline std::vector<std::string> synthetic_model_files(std::size_t count, const ModelShape& shape = {},
                                                      std::uint32_t seed = 20240601) {
    // One generator serves the whole batch: the same seed, count and shape reproduce identical
    // files, and the first n files equal those of a run asked for n.
    std::mt19937 rng(seed);
    std::vector<std::string> files;
    files.reserve(count);
    for (std::size_t i = 0; i < count; ++i) files.push_back(synthetic_model_yaml(i, rng, shape));
    return files;
}

}  // namespace bench
