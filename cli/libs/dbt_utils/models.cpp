/*
 * Each record decoder names its fields to a RecordReader as required or optional and returns the
 * status from finish(). A column map is gathered in a per-thread scratch vector, then sorted by
 * key with the last duplicate winning. It is stored as one vector of exact size, which find()
 * searches by binary search. check() runs the same column decoder over a map's values and keeps
 * nothing.
 */
#include "dbt_utils/models.hpp"

#include <algorithm>

#include "platform/json/decode.hpp"
#include "platform/json/record_reader.hpp"

namespace dbt_utils::models {

using platform::json::Cursor;
using platform::json::DecodeStatus;
using platform::json::RecordReader;

DecodeStatus decode(Cursor cursor, TableMetadata& out) {
    RecordReader r(cursor, "struct TableMetadata");
    r.required("type", out.type);
    r.required("schema", out.schema);
    r.required("name", out.name);
    r.optional("database", out.database);
    r.optional("comment", out.comment);
    r.optional("owner", out.owner);
    return r.finish();
}

DecodeStatus decode(Cursor cursor, ColumnMetadata& out) {
    RecordReader r(cursor, "struct ColumnMetadata");
    r.required("type", out.type);
    r.required("index", out.index);
    r.required("name", out.name);
    r.optional("comment", out.comment);
    return r.finish();
}

namespace {

// The entries sorted by key, of each key the one given last, moved out of `entries`.
std::vector<ColumnMap::value_type> sorted_unique(std::vector<ColumnMap::value_type>& entries) {
    // The index buffer is thread-local and reused across calls, so sorting allocates only when a
    // node has more columns than any earlier node on that thread. The entries themselves stay in
    // place until they are moved out.
    static thread_local std::vector<std::uint32_t> order;
    order.resize(entries.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Equal keys are ordered by their input position, so within each run of one key the entry
    // given last comes last.
    std::sort(order.begin(), order.end(), [&entries](std::uint32_t a, std::uint32_t b) {
        const int by_key = entries[a].first.view().compare(entries[b].first.view());
        return by_key != 0 ? by_key < 0 : a < b;
    });
    std::size_t unique = 0;
    // An entry is the last of its key's run when the next key differs or it ends the order. For
    // example, keys b, a, b at 0, 1, 2 sort to 1, 0, 2; entries 1 and 2 are counted, so unique is
    // 2.
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + 1 == order.size() || entries[order[i]].first != entries[order[i + 1]].first) ++unique;
    }
    std::vector<ColumnMap::value_type> out;
    out.reserve(unique);
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + 1 == order.size() || entries[order[i]].first != entries[order[i + 1]].first) {
            // This moves each kept entry out of `entries`, leaving moved-from elements behind that
            // the caller must not read.
            out.push_back(std::move(entries[order[i]]));
        }
    }
    return out;
}

// The entries of a map of columns, sorted by key, each key once.
DecodeStatus decode_entries(Cursor cursor, std::vector<ColumnMap::value_type>& out) {
    // Collected in a buffer that lives on between nodes, then moved into a
    // block of the exact size: one allocation per node for its columns.
    static thread_local std::vector<ColumnMap::value_type> scratch;
    // A decode that failed earlier returns without clearing the buffer, so clearing here stops its
    // entries from leaking into this node's map.
    scratch.clear();
    auto status = cursor.read_object("a map", [&cursor](std::string_view key, Cursor value) {
        auto& entry = scratch.emplace_back(cursor.keep_key(key), ColumnMetadata{});
        return decode_value(value, entry.second);
    });
    // On failure `out` is left as it was.
    if (!status) return status;
    out = sorted_unique(scratch);
    // This drops the moved-from elements but keeps the capacity for the next node.
    scratch.clear();
    return {};
}

}  // namespace

// Hand-built maps go through the same sort and last-wins rule as decoded ones, which find() needs.
ColumnMap::ColumnMap(std::vector<value_type> entries) : entries_(Entries{sorted_unique(entries)}) {}

const ColumnMetadata* ColumnMap::find(std::string_view key) const {
    const auto& all = entries();
    // This relies on the entries being sorted by key with each key once; an unsorted list would
    // make lookups miss.
    const auto it = std::lower_bound(all.begin(), all.end(), key,
                                     [](const value_type& entry, std::string_view k) { return entry.first < k; });
    // lower_bound finds the first key not below `key`, so equality must still be checked; a key
    // that is absent gives null.
    return it != all.end() && it->first == key ? &it->second : nullptr;
}

ColumnMap ColumnMap::decoded_copy() const {
    ColumnMap copy;
    copy.entries_ = platform::json::Deferred<Entries>(entries_.decoded_copy());
    return copy;
}

DecodeStatus decode(Cursor cursor, ColumnMap::Entries& out) { return decode_entries(cursor, out.list); }

static_assert(platform::json::CheckedOnItsOwn<ColumnMap::Entries>);

DecodeStatus check(Cursor cursor, const ColumnMap::Entries*) {
    // Each column is decoded into a local value that is thrown away, so a column that check()
    // accepts would also decode.
    return cursor.read_object("a map", [](std::string_view, Cursor value) {
        ColumnMetadata column;
        return decode_value(value, column);
    });
}

DecodeStatus decode(Cursor cursor, ColumnMap& out) { return decode_value(cursor, out.entries_); }

DecodeStatus decode(Cursor cursor, StatsMap& out) { return decode_value(cursor, out.entries_); }

DecodeStatus decode(Cursor cursor, StatsItem& out) {
    RecordReader r(cursor, "struct StatsItem");
    r.required("id", out.id);
    r.required("label", out.label);
    r.optional("value", out.value);
    r.required("include", out.include);
    r.optional("description", out.description);
    return r.finish();
}

// The derived fields are filled by the loader, never read.
DecodeStatus decode(Cursor cursor, CatalogNode& out) {
    RecordReader r(cursor, "struct CatalogNode");
    r.optional("metadata", out.metadata);
    r.optional("columns", out.columns);
    r.optional("stats", out.stats);
    r.optional("unique_id", out.unique_id);
    return r.finish();
}

DecodeStatus decode(Cursor cursor, CatalogMetadata& out) {
    RecordReader r(cursor, "struct CatalogMetadata");
    r.optional("dbt_schema_version", out.dbt_schema_version);
    r.optional("dbt_version", out.dbt_version);
    r.optional("generated_at", out.generated_at);
    r.optional("invocation_id", out.invocation_id);
    r.optional("invocation_started_at", out.invocation_started_at);
    r.optional("env", out.env);
    return r.finish();
}

DecodeStatus decode(Cursor cursor, DbtCatalog& out) {
    RecordReader r(cursor, "struct DbtCatalog");
    r.optional("metadata", out.metadata);
    r.optional("nodes", out.nodes);
    r.optional("sources", out.sources);
    r.optional("errors", out.errors);
    r.optional("macros", out.macros);
    r.optional("exposures", out.exposures);
    r.optional("metrics", out.metrics);
    r.optional("selectors", out.selectors);
    r.optional("disabled", out.disabled);
    r.optional("parent_map", out.parent_map);
    r.optional("child_map", out.child_map);
    return r.finish();
}

}  // namespace dbt_utils::models
