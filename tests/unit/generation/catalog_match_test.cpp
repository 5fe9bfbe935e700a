/*
 * Tests the two ways a SQL model file is matched to a catalog node. ModelMap matches a file stem
 * against the nodes' relation names, letting the node with the later unique id win a clash, and
 * falls back to the one model whose dbt name equals the stem. CatalogLookup files each node under
 * its id, under keys cut from the id's parts and under its relation name.
 * find_matching_catalog_node tries keys built from the file's path components in a set order
 * before the same dbt-name fallback. The path-cutting helpers are also tested on their own.
 */
#include "generation/catalog_match.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "dbt_utils/catalog.hpp"

namespace unit_generation_catalog_match_test {

namespace {

using dbt_utils::models::CatalogNode;
using dbt_utils::models::DbtCatalog;
using kivi_cli::generation::ModelMap;

// Nodes given as (unique id, relation name or none for no metadata), derived as the loader does.
DbtCatalog catalog_of(const std::vector<std::pair<std::string, std::optional<std::string>>>& nodes) {
    DbtCatalog catalog;
    for (const auto& [id, name] : nodes) {
        CatalogNode node;
        node.unique_id = id;
        if (name) {
            node.metadata = dbt_utils::models::TableMetadata{
                .type = "table", .schema = "s", .name = *name, .database = {}, .comment = {}, .owner = {}};
        }
        catalog.nodes.emplace(id, std::move(node));
    }
    // Runs once after every node is added, so each node's derived fields are set before a map is
    // built from the catalog.
    dbt_utils::derive_node_fields(catalog);
    return catalog;
}

TEST(ModelMap, MatchesModelsByTheirExactName) {
    const auto catalog = catalog_of({{"model.shop.staging.stg_orders", "stg_orders"},
                                     {"model.shop.orders", "Orders_Table"},
                                     {"model.shop.no_metadata", std::nullopt}});
    // The pointers find returns are addresses inside catalog.nodes, so the catalog must stay alive
    // while they are used.
    const ModelMap models(catalog.nodes);
    EXPECT_FALSE(models.empty());
    EXPECT_EQ(models.find("stg_orders"), &catalog.nodes.at("model.shop.staging.stg_orders"));
    EXPECT_EQ(models.find("Orders_Table"), &catalog.nodes.at("model.shop.orders"));
    // Without metadata the name comes from the id; the caller reports the missing metadata.
    EXPECT_EQ(models.find("no_metadata"), &catalog.nodes.at("model.shop.no_metadata"));
    // STG_ORDERS and orders_table differ from real names only in case and match nothing.
    EXPECT_EQ(models.find("STG_ORDERS"), nullptr);
    EXPECT_EQ(models.find("orders_table"), nullptr);
    EXPECT_EQ(models.find("customers"), nullptr);
}

TEST(ModelMap, SeedsSnapshotsAndTestsNeverMatch) {
    const auto catalog = catalog_of({{"seed.shop.raw_orders", "raw_orders"},
                                     {"snapshot.shop.orders_snapshot", "orders_snapshot"},
                                     {"test.shop.not_null_orders", "not_null_orders"}});
    const ModelMap models(catalog.nodes);
    // empty() is true because none of the three nodes is a model.
    EXPECT_TRUE(models.empty());
    for (const char* stem : {"raw_orders", "orders_snapshot", "not_null_orders"}) {
        EXPECT_EQ(models.find(stem), nullptr) << stem;
    }
}

TEST(ModelMap, OfTwoModelsOfOneNameTheLastUniqueIdWins) {
    const auto catalog =
        catalog_of({{"model.a.orders", "orders"}, {"model.b.orders_v2", "orders"}, {"seed.z.orders", "orders"}});
    // Both models carry the relation name orders. model.b.orders_v2 sorts after model.a.orders and
    // wins, and the seed takes no part.
    EXPECT_EQ(ModelMap(catalog.nodes).find("orders"), &catalog.nodes.at("model.b.orders_v2"));
    // The choice follows the nodes' own ids, not the keys they are filed under.
    DbtCatalog swapped = catalog_of({{"model.a.orders", "orders"}, {"model.b.orders_v2", "orders"}});
    // After the swap, the node filed under model.a.orders carries the id model.b.orders_v2, and
    // that node is the one that wins.
    std::swap(swapped.nodes.at("model.a.orders").unique_id, swapped.nodes.at("model.b.orders_v2").unique_id);
    EXPECT_EQ(ModelMap(swapped.nodes).find("orders"), &swapped.nodes.at("model.a.orders"));
}

// A warehouse that reports names in upper case: the file's stem is dbt's own
// name of the model, the last segment of its id.
TEST(ModelMap, FallsBackToTheOneModelWithThatDbtName) {
    const auto catalog = catalog_of({{"model.jaffle.stg_orders", "STG_ORDERS"},
                                     {"model.jaffle.orders", "ORDERS"},
                                     {"model.other_pkg.orders", "ORDERS"},
                                     {"seed.jaffle.raw_customers", "RAW_CUSTOMERS"}});
    const ModelMap models(catalog.nodes);
    // stg_orders has no exact match, since the relation is STG_ORDERS, so the fallback finds the
    // one model whose id ends in stg_orders. Further down, ORDERS matches both orders models
    // exactly, and model.other_pkg.orders wins because it sorts after model.jaffle.orders.
    const CatalogNode* stg_orders = models.find("stg_orders");
    ASSERT_EQ(stg_orders, &catalog.nodes.at("model.jaffle.stg_orders"));
    EXPECT_EQ(stg_orders->metadata->name, "STG_ORDERS");
    // Two models named orders in dbt: neither is taken.
    EXPECT_EQ(models.find("orders"), nullptr);
    // The exact name still matches; seeds take no part in the fallback.
    EXPECT_EQ(models.find("ORDERS"), &catalog.nodes.at("model.other_pkg.orders"));
    EXPECT_EQ(models.find("raw_customers"), nullptr);
}

TEST(ModelMap, AnExactNameIsNeverOverriddenByTheFallback) {
    // orders.sql matched the node named orders before the fallback existed and still does.
    const auto catalog = catalog_of({{"model.shop.legacy_orders", "orders"}, {"model.shop.orders", "ORDERS_V2"}});
    // legacy_orders carries the relation name orders and is found exactly, so the fallback, which
    // would pick model.shop.orders, is never reached.
    EXPECT_EQ(ModelMap(catalog.nodes).find("orders"), &catalog.nodes.at("model.shop.legacy_orders"));
}

}  // namespace

namespace {

using dbt_utils::models::CatalogNode;
using kivi_cli::generation::build_catalog_lookup;
using kivi_cli::generation::CatalogLookup;
using kivi_cli::generation::extract_path_components;
using kivi_cli::generation::extract_sql_file_path_components;
using kivi_cli::generation::find_matching_catalog_node;
using kivi_cli::generation::UniqueIdComponents;

// PrintTo lets gtest label each parameter by its id in test names and failure output.
struct IdCase {
    const char* id;
    std::optional<UniqueIdComponents> expected;
    friend void PrintTo(const IdCase& c, std::ostream* os) { *os << c.id; }
};

class UniqueIdParts : public testing::TestWithParam<IdCase> {};

TEST_P(UniqueIdParts, CutsTheId) { EXPECT_EQ(extract_path_components(GetParam().id), GetParam().expected); }

// The cases show how an id is cut. The first segment is dropped, the second is the package and the
// last the name. For a model every middle segment joins the folder with dots, while for a seed
// only the first middle segment is kept. An empty folder is allowed, and fewer than four segments
// give nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, UniqueIdParts,
    testing::Values(IdCase{"model.shop.staging.orders", UniqueIdComponents{"shop", "staging", "orders"}},
                    IdCase{"model.shop.staging.daily.orders", UniqueIdComponents{"shop", "staging.daily", "orders"}},
                    IdCase{"seed.shop.raw.daily.orders", UniqueIdComponents{"shop", "raw", "orders"}},
                    IdCase{"model.shop..orders", UniqueIdComponents{"shop", "", "orders"}},
                    IdCase{"model.shop.orders", std::nullopt}, IdCase{"orders", std::nullopt},
                    IdCase{"", std::nullopt}));

// model_paths are relative to the project root /p passed in CutsThePath, or absolute.
struct PathCase {
    const char* name;
    std::string sql_file;
    std::vector<std::string> model_paths;
    std::vector<std::string> expected;
    friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
};

class SqlPathParts : public testing::TestWithParam<PathCase> {};

TEST_P(SqlPathParts, CutsThePath) {
    const auto& c = GetParam();
    EXPECT_EQ(extract_sql_file_path_components(c.sql_file, "/p", c.model_paths), c.expected);
}

// Components are taken relative to the first model path, in list order, that holds the file as
// whole path components, so marts beats marts/x. A trailing slash or a leading ./ changes nothing.
// Outside every model path, or with none, only the stem remains, and only the last extension is
// stripped.
INSTANTIATE_TEST_SUITE_P(
    Cases, SqlPathParts,
    testing::Values(
        PathCase{"below a model path", "/p/models/staging/orders.sql", {"models"}, {"staging", "orders"}},
        PathCase{"directly in a model path", "/p/models/orders.sql", {"models"}, {"orders"}},
        PathCase{"deeper", "/p/models/a/b/orders.sql", {"models"}, {"a", "b", "orders"}},
        PathCase{
            "trailing slash makes no difference", "/p/models/staging/orders.sql", {"models/"}, {"staging", "orders"}},
        PathCase{"dot slash makes no difference", "/p/models/staging/orders.sql", {"./models"}, {"staging", "orders"}},
        PathCase{"whole components only", "/p/models_v2/orders.sql", {"models"}, {"orders"}},
        PathCase{
            "first model path that holds it", "/p/marts/x/orders.sql", {"models", "marts", "marts/x"}, {"x", "orders"}},
        PathCase{"absolute model path", "/p/models/staging/orders.sql", {"/p/models"}, {"staging", "orders"}},
        PathCase{"outside the project", "/elsewhere/models/orders.sql", {"models"}, {"orders"}},
        PathCase{"no model paths", "/p/models/staging/orders.sql", {}, {"orders"}},
        PathCase{"last extension only", "/p/models/orders.daily.sql", {"models"}, {"orders.daily"}}));

// A catalog of nodes given as (key, unique id, metadata name), derived as the loader does.
dbt_utils::models::DbtCatalog catalog_of(
    const std::vector<std::tuple<std::string, std::string, std::optional<std::string>>>& nodes) {
    // The key and the unique id are given apart, so a test can file a node under a key other than
    // its own id.
    dbt_utils::models::DbtCatalog catalog;
    for (const auto& [key, id, name] : nodes) {
        CatalogNode node;
        node.unique_id = id;
        if (name)
            node.metadata = dbt_utils::models::TableMetadata{
                .type = "table", .schema = "s", .name = *name, .database = {}, .comment = {}, .owner = {}};
        catalog.nodes.emplace(key, std::move(node));
    }
    dbt_utils::derive_node_fields(catalog);
    return catalog;
}

// build_catalog_lookup prints clash warnings to stdout; they are captured here and thrown away so
// tests that do not check them stay quiet.
CatalogLookup quiet_lookup(const dbt_utils::models::DbtCatalog& catalog) {
    testing::internal::CaptureStdout();
    CatalogLookup lookup = build_catalog_lookup(catalog.nodes);
    testing::internal::GetCapturedStdout();
    return lookup;
}

TEST(CatalogLookupBuild, HoldsIdsDerivedKeysAndNames) {
    const auto catalog = catalog_of({{"model.shop.staging.orders", "model.shop.staging.orders", "stg_orders"}});
    const auto lookup = quiet_lookup(catalog);
    const CatalogNode* node = &catalog.nodes.begin()->second;
    // For model.shop.staging.orders the five keys are the id, shop.staging.orders, shop.orders,
    // staging.orders and the relation name stg_orders. The size check below proves no other key is
    // made.
    for (const char* key :
         {"model.shop.staging.orders", "shop.staging.orders", "shop.orders", "staging.orders", "stg_orders"}) {
        ASSERT_TRUE(lookup.keys.contains(key)) << key;
        EXPECT_EQ(lookup.keys.at(key), node) << key;
    }
    EXPECT_EQ(lookup.keys.size(), 5u);
}

TEST(CatalogLookupBuild, ANameClashWarnsAndTheFirstHolderKeepsIt) {
    // std::map order: the model's key comes before the seed's.
    const auto catalog = catalog_of(
        {{"model.shop.orders", "model.shop.orders", "orders"}, {"seed.shop.orders", "seed.shop.orders", "orders"}});
    testing::internal::CaptureStdout();
    const auto lookup = build_catalog_lookup(catalog.nodes);
    // Exactly one warning line appears, and orders stays with the node filed first.
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "⚠️ 警告: 目录中存在多个具有名称 'orders' 的模型。使用路径信息进行区分。\n");
    EXPECT_EQ(lookup.keys.at("orders"), &catalog.nodes.at("model.shop.orders"));
}

TEST(CatalogLookupBuild, ANameEqualToAnEarlierKeyIsNotAdded) {
    const auto catalog = catalog_of({{"model.a.y.z", "model.a.y.z", "zz"},
                                     {"model.b.r", "model.b.r", "a.y.z"},
                                     {"model.c.d.e", "model.c.d.e", "d.e"}});
    testing::internal::CaptureStdout();
    const auto lookup = build_catalog_lookup(catalog.nodes);
    // The second node's name is a derived key of the first; the third's is one of its own.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "⚠️ 警告: 目录中存在多个具有名称 'a.y.z' 的模型。使用路径信息进行区分。\n"
              "⚠️ 警告: 目录中存在多个具有名称 'd.e' 的模型。使用路径信息进行区分。\n");
    // a.y.z still leads to the first node, not to model.b.r, whose name was refused.
    EXPECT_EQ(lookup.keys.at("a.y.z"), &catalog.nodes.at("model.a.y.z"));
}

TEST(CatalogLookupFind, TriesTheKeysInOrder) {
    const auto catalog = catalog_of({{"model.shop.staging.orders", "model.shop.staging.orders", "ORDERS_STG"},
                                     {"model.shop.orders", "model.shop.orders", "orders"}});
    // model.shop.orders has only three segments, so it gets no derived keys, just its id and its
    // name orders. The staged node gets shop.staging.orders, shop.orders and staging.orders
    // besides its id and ORDERS_STG.
    const auto lookup = quiet_lookup(catalog);
    const CatalogNode* staged = &catalog.nodes.at("model.shop.staging.orders");
    const CatalogNode* plain = &catalog.nodes.at("model.shop.orders");
    // models/staging/orders.sql: shop.staging.orders first.
    EXPECT_EQ(find_matching_catalog_node(lookup, "shop", {"staging", "orders"}, "orders"), staged);
    // Another project name: staging.orders still finds it.
    EXPECT_EQ(find_matching_catalog_node(lookup, "other", {"staging", "orders"}, "orders"), staged);
    // models/orders.sql: shop.orders (a derived key of the staged node) wins over the name key.
    EXPECT_EQ(find_matching_catalog_node(lookup, "shop", {"orders"}, "orders"), staged);
    // The name alone.
    EXPECT_EQ(find_matching_catalog_node(lookup, "other", {"orders"}, "orders"), plain);
    // With no components at all, the name key is still tried.
    EXPECT_EQ(find_matching_catalog_node(lookup, "other", {}, "orders"), plain);
    // Exact keys: case matters.
    EXPECT_EQ(find_matching_catalog_node(lookup, "other", {"ORDERS"}, "ORDERS"), nullptr);
    // An empty lookup finds nothing.
    EXPECT_EQ(find_matching_catalog_node(CatalogLookup{}, "shop", {"orders"}, "orders"), nullptr);
}

TEST(CatalogLookupFind, DeeperFoldersUseAllOfThemAndTheInnermost) {
    const auto catalog =
        catalog_of({{"model.shop.a.b.orders", "model.shop.a.b.orders", "O"}, {"x", "test.shop.b.t", "b.orders2"}});
    const auto lookup = quiet_lookup(catalog);
    // The staged node's keys include a.b.orders, all its folders joined, which a caller passing
    // project other still reaches.
    EXPECT_EQ(find_matching_catalog_node(lookup, "other", {"a", "b", "orders"}, "orders"),
              &catalog.nodes.at("model.shop.a.b.orders"));
    // Only the innermost folder is shared: the key b.orders2 is the node name.
    EXPECT_EQ(find_matching_catalog_node(lookup, "other", {"z", "b", "orders2"}, "orders2"), &catalog.nodes.at("x"));
}

// The last resort: dbt's own model name, when the warehouse reports names in
// another case and the ids have three segments.
TEST(CatalogLookupFallback, MatchesAUniqueModelByItsDbtName) {
    // The id has three segments, so no derived keys exist, and STG_ORDERS differs in case from the
    // stem. Every key misses and only the fallback matches.
    const auto catalog = catalog_of({{"model.shop.stg_orders", "model.shop.stg_orders", "STG_ORDERS"}});
    const auto lookup = quiet_lookup(catalog);
    // The file's components come out as staging and stg_orders.
    const auto components = extract_sql_file_path_components("/p/models/staging/stg_orders.sql", "/p", {"models"});
    EXPECT_EQ(find_matching_catalog_node(lookup, "shop", components, "stg_orders"),
              &catalog.nodes.at("model.shop.stg_orders"));
}

TEST(CatalogLookupFallback, AnAmbiguousNameMatchesNothing) {
    const auto catalog =
        catalog_of({{"model.a.orders", "model.a.orders", "ORDERS"}, {"model.b.orders", "model.b.orders", "ORDERS_B"}});
    const auto lookup = quiet_lookup(catalog);
    // Both ids end in orders, so the dbt name is held twice and the fallback declines; neither
    // relation name is orders exactly.
    EXPECT_EQ(find_matching_catalog_node(lookup, "shop", {"orders"}, "orders"), nullptr);
}

TEST(CatalogLookupFallback, OnlyModelNodesTakePart) {
    const auto catalog = catalog_of({{"seed.shop.raw_orders", "seed.shop.raw_orders", "RAW_ORDERS"},
                                     {"test.shop.orders_check", "test.shop.orders_check", "T"},
                                     {"snapshot.shop.snap", "snapshot.shop.snap", "SNAP"}});
    const auto lookup = quiet_lookup(catalog);
    // Each stem equals the last id segment of a seed, a test or a snapshot, yet nothing matches.
    for (const char* stem : {"raw_orders", "orders_check", "snap"}) {
        EXPECT_EQ(find_matching_catalog_node(lookup, "shop", {stem}, stem), nullptr) << stem;
    }
}

TEST(CatalogLookupFallback, NeverChangesWhatTheFiveKeysFind) {
    // orders.sql matches the node named "orders" by its name key; another
    // model whose dbt name is "orders" does not take it over.
    const auto catalog = catalog_of({{"model.shop.legacy_orders", "model.shop.legacy_orders", "orders"},
                                     {"model.shop.orders", "model.shop.orders", "ORDERS_V2"}});
    const auto lookup = quiet_lookup(catalog);
    // The name key orders finds legacy_orders before the fallback, which would have picked
    // model.shop.orders, is tried.
    EXPECT_EQ(find_matching_catalog_node(lookup, "other", {"orders"}, "orders"),
              &catalog.nodes.at("model.shop.legacy_orders"));
}

}  // namespace

}  // namespace unit_generation_catalog_match_test
