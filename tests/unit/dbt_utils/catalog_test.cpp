/*
 * Tests reading a dbt catalog. parse_catalog decodes JSON text into a DbtCatalog whose nodes and
 * sources maps hold CatalogNode records; it skips unknown keys, accepts nulls and fails with the
 * reader's message and position when the shape is wrong. derive_node_fields is a separate later
 * step that fills each node's resource_type and node_name from its unique_id and metadata.
 * load_and_parse_catalog reads a file, announces it on stdout, parses and derives, and wraps each
 * kind of failure in its own message.
 */
#include "dbt_utils/catalog.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_tree.hpp"

namespace unit_dbt_utils_catalog_test {

namespace {

using dbt_utils::derive_node_fields;
using dbt_utils::load_and_parse_catalog;
using dbt_utils::parse_catalog;
using dbt_utils::models::CatalogNode;
using dbt_utils::models::DbtCatalog;

// A catalog whose `nodes` hold one entry with the given JSON.
std::string with_node(const std::string& node) { return R"({"nodes": {"n": )" + node + "}}"; }

const std::string kColumn = R"({"type": "INTEGER", "index": 1, "name": "id"})";

// The 16 characters of with_node's prefix and the 48 before the index here put the index value's
// first character at column 65, the column that every index rejection below reports.
std::string column_with_index(const std::string& index) {
    return with_node(R"({"columns": {"id": {"type": "INTEGER", "index": )" + index + R"(, "name": "id"}}})");
}

// Depth counts the open brackets: nested_arrays(2) is "[[]]".
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Real catalogs carry keys this reader does not model, such as "extra", "unknown_top_level" and
// stats descriptions, and nulls where values are optional; all of it must decode. A stat value is
// kept as raw JSON whatever its type, and a stat without one reads as null.
TEST(CatalogDecode, AcceptsTheShapesRealCatalogsHave) {
    const std::string text = R"({
      "metadata": {"dbt_schema_version": "https://schemas.getdbt.com/dbt/catalog/v1.json", "dbt_version": "1.7.4",
                   "generated_at": "2024-03-01T10:22:33Z", "invocation_id": null, "env": {}},
      "nodes": {
        "model.shop.orders": {
          "metadata": {"type": "BASE TABLE", "schema": "analytics", "name": "orders", "database": "db",
                       "comment": null, "owner": ""},
          "columns": {
            "id": {"type": "integer", "index": 0, "name": "id", "comment": null},
            "amount": {"type": "numeric", "index": 1, "name": "amount", "comment": "Total"}
          },
          "stats": {
            "has_stats": {"id": "has_stats", "label": "Has Stats?", "value": false, "include": false,
                          "description": "Indicates whether there are statistics for this table"},
            "rows": {"id": "rows", "label": "Rows", "value": 12.5, "include": true},
            "bytes": {"id": "bytes", "label": "Bytes", "value": 1024, "include": true, "description": null},
            "modified": {"id": "modified", "label": "Modified", "value": "2024-03-01", "include": true},
            "nested": {"id": "nested", "label": "Nested", "value": {"a": [1, null]}, "include": true},
            "missing": {"id": "missing", "label": "Missing", "include": true}
          },
          "unique_id": "model.shop.orders",
          "extra": {"anything": [1, 2, {"deep": true}]}
        }
      },
      "sources": {},
      "errors": null,
      "unknown_top_level": 5
    })";
    auto catalog = parse_catalog(text);
    ASSERT_TRUE(catalog) << catalog.error().text();
    ASSERT_TRUE(catalog->metadata);
    EXPECT_EQ(catalog->metadata->dbt_version, "1.7.4");
    EXPECT_FALSE(catalog->metadata->invocation_id);
    EXPECT_FALSE(catalog->errors);
    const CatalogNode& node = catalog->nodes.at("model.shop.orders");
    ASSERT_TRUE(node.metadata);
    // An owner of "" stays an empty string, unlike the null comment, which becomes an empty
    // optional.
    EXPECT_EQ(node.metadata->owner, "");
    EXPECT_FALSE(node.metadata->comment);
    ASSERT_TRUE(node.columns.contains("id") && node.columns.contains("amount"));
    EXPECT_EQ(node.columns.find("id")->index, 0u);
    EXPECT_EQ(node.columns.find("amount")->comment, "Total");
    // compact re-serialises a kept value without white space, so numbers and nested structures
    // come back as written, minus the spacing.
    EXPECT_EQ(node.stats.at("rows").value.compact(), "12.5");
    EXPECT_EQ(node.stats.at("nested").value.compact(), R"({"a":[1,null]})");
    EXPECT_TRUE(node.stats.at("missing").value.is_null());
    // Nothing is derived by decoding alone.
    EXPECT_FALSE(node.resource_type);
    EXPECT_FALSE(node.node_name);
}

struct AcceptCase {
    const char* name;
    std::string text;
    friend void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.name; }
};

class CatalogAccept : public testing::TestWithParam<AcceptCase> {};

TEST_P(CatalogAccept, Decodes) {
    auto catalog = parse_catalog(GetParam().text);
    EXPECT_TRUE(catalog) << catalog.error().text();
}

// A catalog needs no keys at all, and white space after the document is allowed though other
// trailing characters are not. 4294967295 is the largest index that fits in u32. The metadata
// array form is read by position, and three elements are enough. "{"macros": {"m": ...}}" adds two
// object levels, so 125 arrays make 127 levels and pass; a skipped value is not held to that
// limit, so 300 levels under an unknown key decode.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogAccept,
    testing::Values(AcceptCase{"empty document", "{}"}, AcceptCase{"white space after the document", "{} \n\t\r\n"},
                    AcceptCase{"empty node", with_node("{}")},
                    AcceptCase{"null metadata in a node", with_node(R"({"metadata": null})")},
                    AcceptCase{"null catalog metadata", R"({"metadata": null})"},
                    AcceptCase{"largest index", column_with_index("4294967295")},
                    AcceptCase{"metadata as an array of three", with_node(R"({"metadata": ["table", "s", "n"]})")},
                    AcceptCase{"deep nesting under a skipped key", R"({"unknown": )" + nested_arrays(300) + "}"},
                    AcceptCase{"nesting of 127 levels in a kept value",
                               R"({"macros": {"m": )" + nested_arrays(125) + "}}"}));

struct RejectCase {
    const char* name;
    std::string text;
    std::string message;  // the reader's message with its position
    friend void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }
};

class CatalogReject : public testing::TestWithParam<RejectCase> {};

// Messages are compared in full, position included, so any change in the reader's wording or
// column counting shows up here.
TEST_P(CatalogReject, FailsWithTheMessage) {
    const auto& c = GetParam();
    auto catalog = parse_catalog(c.text);
    ASSERT_FALSE(catalog);
    EXPECT_EQ(catalog.error().text(), c.message);
}

// In the nesting case the prefix is 17 characters, so the 126 brackets sit at columns 18 to 143
// and the error points at the last one, the 128th level. A field named twice inside one node is
// rejected, unlike a repeated map key, which the next tests show keeping its last value.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogReject,
    testing::Values(RejectCase{"empty file", "", "EOF while parsing a value at line 1 column 1"},
                    RejectCase{"trailing characters", "{} x", "trailing characters at line 1 column 4"},
                    RejectCase{"metadata without schema", with_node(R"({"metadata": {"type": "t", "name": "n"}})"),
                               "missing field `schema` at line 1 column 30"},
                    RejectCase{"column without index", with_node(R"({"columns": {"id": {"type": "t", "name": "id"}}})"),
                               "missing field `index` at line 1 column 36"},
                    RejectCase{"index with a fraction", column_with_index("3.0"),
                               "invalid type: floating point `3.0`, expected u32 at line 1 column 65"},
                    RejectCase{"negative index", column_with_index("-1"),
                               "invalid value: integer `-1`, expected u32 at line 1 column 65"},
                    RejectCase{"index with an exponent", column_with_index("1e2"),
                               "invalid type: floating point `1e2`, expected u32 at line 1 column 65"},
                    RejectCase{"index too large", column_with_index("4294967296"),
                               "invalid value: integer `4294967296`, expected u32 at line 1 column 65"},
                    RejectCase{"null nodes", R"({"nodes": null})",
                               "invalid type: null, expected a map at line 1 column 11"},
                    RejectCase{"a key twice in one node", with_node(R"({"columns": {}, "columns": {}})"),
                               "duplicate field `columns` at line 1 column 33"},
                    RejectCase{"metadata as an array of one", with_node(R"({"metadata": ["table"]})"),
                               "invalid length 1, expected struct TableMetadata with 6 elements at line 1 column 30"},
                    RejectCase{"statistic without include", with_node(R"({"stats": {"s": {"id": "s", "label": "S"}}})"),
                               "missing field `include` at line 1 column 33"},
                    RejectCase{"a node that is a string", with_node(R"("x")"),
                               "invalid type: string \"x\", expected struct CatalogNode at line 1 column 17"},
                    RejectCase{"nesting deeper than 127 levels", R"({"macros": {"m": )" + nested_arrays(126) + "}}",
                               "recursion limit exceeded at line 1 column 143"}));

// Columns behave as a map keyed by column key: find returns a pointer, null when the key is
// absent, and a key written twice keeps its later value, so four entries give three. Comparison
// ignores the order entries were given in, and an initializer list with a repeated key also keeps
// its last entry.
TEST(CatalogDecode, ColumnsAreFoundByKeyAndARepeatedKeyKeepsItsLastValue) {
    auto catalog = parse_catalog(with_node(R"({"columns": {
        "b": {"type": "t", "index": 1, "name": "first b"},
        "a": {"type": "t", "index": 2, "name": "a"},
        "b": {"type": "t", "index": 3, "name": "last b"},
        "c": {"type": "t", "index": 4, "name": "c"}}})"));
    ASSERT_TRUE(catalog) << catalog.error().text();
    const auto& columns = catalog->nodes.at("n").columns;
    EXPECT_EQ(columns.size(), 3u);
    ASSERT_NE(columns.find("b"), nullptr);
    EXPECT_EQ(columns.find("b")->name, "last b");
    EXPECT_EQ(columns.find("c")->index, 4u);
    EXPECT_EQ(columns.find("d"), nullptr);
    EXPECT_FALSE(columns.contains(""));
    // Built from entries in any order, the same map.
    const dbt_utils::models::ColumnMap built = {{"c", {"t", 4, "c", std::nullopt}},
                                                {"b", {"t", 1, "first b", std::nullopt}},
                                                {"a", {"t", 2, "a", std::nullopt}},
                                                {"b", {"t", 3, "last b", std::nullopt}}};
    EXPECT_EQ(built, columns);
}

// Repeated node ids follow the same rule: one entry, the later one.
TEST(CatalogDecode, ARepeatedNodeIdKeepsTheLastEntry) {
    auto catalog = parse_catalog(R"({"nodes": {"n": {"unique_id": "first"}, "n": {"unique_id": "second"}}})");
    ASSERT_TRUE(catalog);
    ASSERT_EQ(catalog->nodes.size(), 1u);
    EXPECT_EQ(catalog->nodes.at("n").unique_id, "second");
}

// The source text is overwritten and the catalog copied before the original goes out of scope, so
// the checks show that the copy owns its strings. JSON escapes are decoded: the comment holds real
// quote characters, and \n becomes a line break.
TEST(CatalogDecode, RecordsStayValidInCopiesOfTheCatalog) {
    std::optional<DbtCatalog> copy;
    {
        std::string text =
            with_node(R"({"metadata": {"type": "t", "schema": "s", "name": "orders", "comment": "a \"b\""},
            "columns": {"id": {"type": "integer", "index": 1, "name": "id", "comment": "line\nbreak"}},
            "unique_id": "model.shop.orders"})");
        auto catalog = parse_catalog(text);
        ASSERT_TRUE(catalog) << catalog.error().text();
        text.assign(text.size(), 'x');  // the caller's text is not what the records read
        copy = *catalog;
    }
    const CatalogNode& node = copy->nodes.at("n");
    EXPECT_EQ(node.unique_id, "model.shop.orders");
    EXPECT_EQ(node.metadata->name, "orders");
    EXPECT_EQ(node.metadata->comment, "a \"b\"");
    EXPECT_EQ(node.columns.find("id")->comment, "line\nbreak");
    EXPECT_EQ(node.columns.begin()->first, "id");
}

// decoded_copy returns a separate ColumnMap that compares equal to the node's columns, is ordered
// by key ("a" first though "b" is written first) and gives the same result when called again.
TEST(CatalogDecode, ColumnsDecodedForOneUseEqualTheNodesColumns) {
    auto catalog = parse_catalog(with_node(R"({"columns": {
        "b": {"type": "t", "index": 2, "name": "b", "comment": "say \"b\""},
        "a": {"type": "t", "index": 1, "name": "a"}}})"));
    ASSERT_TRUE(catalog) << catalog.error().text();
    const auto& columns = catalog->nodes.at("n").columns;
    const dbt_utils::models::ColumnMap copy = columns.decoded_copy();
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy.begin()->first, "a");
    EXPECT_EQ(copy.find("b")->comment, "say \"b\"");
    EXPECT_EQ(copy, columns);
    EXPECT_EQ(columns.decoded_copy(), copy);
}

TEST(CatalogDecode, ColumnKeysAreSortedAndUnique) {
    auto catalog = parse_catalog(with_node(R"({"columns": {
        "b": {"type": "t", "index": 2, "name": "b"}, "a\u00e9": {"type": "t", "index": 1, "name": "a"},
        "b": {"type": "t", "index": 3, "name": "b"}}})"));
    ASSERT_TRUE(catalog) << catalog.error().text();
    const auto& columns = catalog->nodes.at("n").columns;
    const auto keys_of = [](const dbt_utils::models::ColumnMap& map) {
        std::vector<platform::Text> keys;
        for (const auto& [key, column] : map) keys.push_back(key);
        return keys;
    };
    const std::vector<platform::Text> expected = {"a\xC3\xA9", "b"};
    EXPECT_EQ(keys_of(columns.decoded_copy()), expected);  // left in the text
    EXPECT_EQ(columns.size(), 2u);
    EXPECT_EQ(keys_of(columns), expected);    // decoded by now
    EXPECT_EQ(columns.find("b")->index, 3u);  // a key given twice keeps its last value
}

struct DeriveCase {
    const char* name;
    std::optional<std::string> unique_id;
    std::optional<std::string> metadata_name;
    bool in_sources;
    std::optional<std::string> resource_type;
    std::optional<std::string> node_name;
    friend void PrintTo(const DeriveCase& c, std::ostream* os) { *os << c.name; }
};

class CatalogDerive : public testing::TestWithParam<DeriveCase> {};

// The node is stored under "model.other.key", which matches no id, so a pass can only come from
// reading unique_id.
TEST_P(CatalogDerive, FillsTypeAndName) {
    const auto& c = GetParam();
    CatalogNode node;
    node.unique_id = c.unique_id;
    if (c.metadata_name) {
        node.metadata = dbt_utils::models::TableMetadata{
            .type = "table", .schema = "s", .name = *c.metadata_name, .database = {}, .comment = {}, .owner = {}};
    }
    DbtCatalog catalog;
    // Stored under a key that is not its id: only the id counts.
    (c.in_sources ? catalog.sources : catalog.nodes).emplace("model.other.key", node);
    derive_node_fields(catalog);
    const CatalogNode& derived = (c.in_sources ? catalog.sources : catalog.nodes).at("model.other.key");
    EXPECT_EQ(derived.resource_type, c.resource_type);
    EXPECT_EQ(derived.node_name, c.node_name);
}

// In nodes, the first dot segment of unique_id becomes resource_type when it is model, seed,
// snapshot, test or source, matched case-sensitively; analysis gets none, and in sources only
// "source" counts. node_name is the metadata name when there is one, else the last dot segment,
// and nothing when that segment is empty. Without a unique_id neither field is set, even with
// metadata; "model" alone is both first and last segment.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogDerive,
    testing::Values(DeriveCase{"metadata name wins", "model.shop.orders", "ORDERS", false, "model", "ORDERS"},
                    DeriveCase{"last segment without metadata", "model.shop.orders", std::nullopt, false, "model",
                               "orders"},
                    DeriveCase{"seed", "seed.shop.raw_orders", std::nullopt, false, "seed", "raw_orders"},
                    DeriveCase{"snapshot", "snapshot.shop.s", std::nullopt, false, "snapshot", "s"},
                    DeriveCase{"test", "test.shop.not_null.abc123", std::nullopt, false, "test", "abc123"},
                    DeriveCase{"source under nodes", "source.shop.raw.orders", std::nullopt, false, "source", "orders"},
                    DeriveCase{"analysis has no type", "analysis.shop.a", std::nullopt, false, std::nullopt, "a"},
                    DeriveCase{"no dot", "model", std::nullopt, false, "model", "model"},
                    DeriveCase{"no dot, not a type", "orders", std::nullopt, false, std::nullopt, "orders"},
                    DeriveCase{"trailing dot", "model.shop.", std::nullopt, false, "model", std::nullopt},
                    DeriveCase{"case matters", "Model.shop.orders", std::nullopt, false, std::nullopt, "orders"},
                    DeriveCase{"no id, with metadata", std::nullopt, "ORDERS", false, std::nullopt, std::nullopt},
                    DeriveCase{"source in sources", "source.shop.raw.orders", "ORDERS", true, "source", "ORDERS"},
                    DeriveCase{"model in sources", "model.shop.orders", std::nullopt, true, std::nullopt, "orders"}));

class CatalogLoad : public testing::Test {
protected:
    // The loader's result, together with everything it wrote to stdout and stderr while running.
    struct Outcome {
        platform::Result<DbtCatalog> result;
        std::string out;
        std::string err;
    };
    // Both streams are captured before the call, and stdout is read back into a local before
    // stderr is fetched, so each capture holds only what the loader printed.
    static Outcome load(const std::filesystem::path& path) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        auto result = load_and_parse_catalog(path);
        std::string out = testing::internal::GetCapturedStdout();
        return Outcome{std::move(result), std::move(out), testing::internal::GetCapturedStderr()};
    }
    test_support::TempTree tree_;
};

// On success the only output is the loading line on stdout, and derivation has already run:
// node_name is filled, though parse_catalog alone leaves it empty.
TEST_F(CatalogLoad, LoadsAndDerives) {
    const auto path =
        tree_.file("target/catalog.json", R"({"nodes": {"model.shop.orders": {"unique_id": "model.shop.orders"}}})");
    const auto outcome = load(path);
    ASSERT_TRUE(outcome.result);
    EXPECT_EQ(outcome.out, "Loading dbt catalog from: " + path.string() + "\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.result->nodes.at("model.shop.orders").node_name, "orders");
}

// A missing file still prints the loading line first, then fails with a message naming the path
// and suggesting a docs generate run, with nothing on stderr.
TEST_F(CatalogLoad, ReportsAMissingFile) {
    const auto path = tree_.path("target/catalog.json");
    const auto outcome = load(path);
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error().outermost(), "dbt catalog.json not found at " + path.string() +
                                                      ". Please ensure 'dbt docs generate' was run successfully.");
    EXPECT_EQ(outcome.out, "Loading dbt catalog from: " + path.string() + "\n");
    EXPECT_EQ(outcome.err, "");
}

// A directory at the path and a file holding a byte that is not valid UTF-8 both fail at the
// reading step, not at parsing, and give the same message.
TEST_F(CatalogLoad, ReportsAFileThatCannotBeRead) {
    const auto dir = tree_.dir("target/catalog.json");
    const auto bad = tree_.file("bad/catalog.json", "{\"nodes\": \"\xff\"}");
    for (const auto& path : {dir, bad}) {
        const auto outcome = load(path);
        ASSERT_FALSE(outcome.result);
        EXPECT_EQ(outcome.result.error().outermost(), "Failed to read catalog.json from " + path.string());
        EXPECT_EQ(outcome.err, "");
    }
}

TEST_F(CatalogLoad, ReportsAParseFailureWithItsDetail) {
    const auto path = tree_.file("catalog.json", "{\n  \"nodes\": null\n}");
    const auto outcome = load(path);
    ASSERT_FALSE(outcome.result);
    EXPECT_EQ(outcome.result.error().outermost(),
              "Failed to parse catalog.json from " + path.string() +
                  ". Error: invalid type: null, expected a map at line 2 column 12. Ensure it matches expected dbt "
                  "catalog structure (v1 tested).");
    EXPECT_EQ(outcome.err, "Detailed parsing error for " + path.string() +
                               ": Error(\"invalid type: null, expected a map\", line: 2, column: 12)\n");
}

}  // namespace

}  // namespace unit_dbt_utils_catalog_test
