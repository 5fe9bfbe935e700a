#pragma once
// dbt's catalog artifact (target/catalog.json) as the program holds it: the
// tables and columns that dbt found in the warehouse for every node and source.
// Only what the generators use is interpreted; the rest is read so that a
// catalog is accepted or refused as a whole.
//
// A catalog runs to hundreds of megabytes, with a few strings for each of
// hundreds of thousands of columns: the records of a decoded catalog borrow
// their strings (platform::Text) from its text, which the DbtCatalog holds.
// Records copied out of it are valid as long as the catalog, or a copy of it,
// lives. Records built by hand own their strings.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/cursor.hpp"
#include "platform/json/decode_error.hpp"
#include "platform/json/deferred.hpp"
#include "platform/json/document_text.hpp"
#include "platform/json/value.hpp"
#include "platform/text.hpp"

namespace dbt_utils::models {

// The `metadata` of a node: its relation in the warehouse.
struct TableMetadata {
    platform::Text type;  // the relation's kind ("table", "view", ...)
    platform::Text schema;
    platform::Text name;  // the relation's name in the warehouse
    std::optional<platform::Text> database;
    std::optional<platform::Text> comment;
    std::optional<platform::Text> owner;

    bool operator==(const TableMetadata&) const = default;
};

struct ColumnMetadata {
    platform::Text type;  // the column's database type
    std::uint32_t index = 0;
    platform::Text name;
    std::optional<platform::Text> comment;

    bool operator==(const ColumnMetadata&) const = default;
};

// A node's columns by the name dbt wrote them under: a map kept as one sorted
// block rather than a node per entry. A key given twice keeps its last value.
//
// A catalog holds hundreds of thousands of columns, and a generator reads
// those of one node at a time. Columns decoded from a catalog's held text are
// checked when the catalog is read but stay in its text until they are asked
// for (platform::json::Deferred): decoded_copy() decodes them for one use, the
// other accessors decode them once and keep them.
class ColumnMap {
public:
    using value_type = std::pair<platform::Text, ColumnMetadata>;
    using const_iterator = std::vector<value_type>::const_iterator;

    ColumnMap() = default;
    ColumnMap(std::initializer_list<value_type> entries) : ColumnMap(std::vector<value_type>(entries)) {}
    // Entries in any order.
    explicit ColumnMap(std::vector<value_type> entries);

    const_iterator begin() const { return entries().begin(); }
    const_iterator end() const { return entries().end(); }
    std::size_t size() const { return entries().size(); }
    bool empty() const { return entries().empty(); }
    // The column under this key, or null.
    const ColumnMetadata* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // The same columns, all decoded, in a map of their own; this map stays
    // as it is.
    ColumnMap decoded_copy() const;

    bool operator==(const ColumnMap& other) const = default;

    // The entries, sorted by key, keys unique.
    struct Entries {
        std::vector<value_type> list;
        bool operator==(const Entries&) const = default;
    };

private:
    friend platform::json::DecodeStatus decode(platform::json::Cursor cursor, ColumnMap& out);

    const std::vector<value_type>& entries() const { return entries_.get().list; }

    platform::json::Deferred<Entries> entries_;
};

struct StatsItem {
    platform::Text id;
    platform::Text label;
    platform::json::Value value;  // any JSON value; null when absent
    bool include = false;
    std::optional<platform::Text> description;

    bool operator==(const StatsItem&) const = default;
};

// A node's statistics by their key, checked when the catalog is read and
// decoded when first asked for: the generators never read them.
class StatsMap {
public:
    using Map = std::map<std::string, StatsItem>;

    StatsMap() = default;
    StatsMap(std::initializer_list<Map::value_type> entries) : entries_(Map(entries)) {}

    Map::const_iterator begin() const { return entries_.get().begin(); }
    Map::const_iterator end() const { return entries_.get().end(); }
    std::size_t size() const { return entries_.get().size(); }
    bool empty() const { return entries_.get().empty(); }
    // The statistic under this key; throws std::out_of_range when there is none.
    const StatsItem& at(const std::string& key) const { return entries_.get().at(key); }
    bool contains(const std::string& key) const { return entries_.get().contains(key); }

    bool operator==(const StatsMap&) const = default;

private:
    friend platform::json::DecodeStatus decode(platform::json::Cursor cursor, StatsMap& out);

    platform::json::Deferred<Map> entries_;
};

// One entry of `nodes` or `sources`.
struct CatalogNode {
    std::optional<TableMetadata> metadata;
    ColumnMap columns;
    StatsMap stats;
    std::optional<platform::Text> unique_id;
    // Never read from the file: derived from `unique_id` after loading.
    std::optional<std::string> resource_type;  // "model", "seed", "snapshot", "test" or "source"
    std::optional<std::string> node_name;      // metadata.name, else the id's last segment

    bool operator==(const CatalogNode&) const = default;
};

struct CatalogMetadata {
    std::string dbt_schema_version;
    std::optional<std::string> dbt_version;
    std::optional<std::string> generated_at;
    std::optional<std::string> invocation_id;
    std::optional<std::string> invocation_started_at;
    std::map<std::string, std::string> env;

    bool operator==(const CatalogMetadata&) const = default;
};

struct DbtCatalog {
    std::optional<CatalogMetadata> metadata;
    std::map<std::string, CatalogNode> nodes;  // keyed by unique id, as in the file
    std::map<std::string, CatalogNode> sources;
    std::optional<std::vector<std::string>> errors;
    std::optional<std::map<std::string, platform::json::Value>> macros;
    std::optional<std::map<std::string, platform::json::Value>> exposures;
    std::optional<std::map<std::string, platform::json::Value>> metrics;
    std::optional<std::map<std::string, platform::json::Value>> selectors;
    std::optional<std::map<std::string, std::vector<platform::json::Value>>> disabled;
    std::optional<std::map<std::string, std::vector<std::string>>> parent_map;
    std::optional<std::map<std::string, std::vector<std::string>>> child_map;
    // The text the records' strings borrow from, when decoded.
    platform::json::HeldTextShare text;

    bool operator==(const DbtCatalog&) const = default;
};

// Record decoders for the JSON reader (found by argument-dependent lookup).
platform::json::DecodeStatus decode(platform::json::Cursor cursor, TableMetadata& out);
platform::json::DecodeStatus decode(platform::json::Cursor cursor, ColumnMetadata& out);
platform::json::DecodeStatus decode(platform::json::Cursor cursor, ColumnMap::Entries& out);
// Checks columns as decoding them would, building nothing.
platform::json::DecodeStatus check(platform::json::Cursor cursor, const ColumnMap::Entries* kind);
platform::json::DecodeStatus decode(platform::json::Cursor cursor, ColumnMap& out);
platform::json::DecodeStatus decode(platform::json::Cursor cursor, StatsItem& out);
platform::json::DecodeStatus decode(platform::json::Cursor cursor, StatsMap& out);
platform::json::DecodeStatus decode(platform::json::Cursor cursor, CatalogNode& out);
platform::json::DecodeStatus decode(platform::json::Cursor cursor, CatalogMetadata& out);
platform::json::DecodeStatus decode(platform::json::Cursor cursor, DbtCatalog& out);

}  // namespace dbt_utils::models
