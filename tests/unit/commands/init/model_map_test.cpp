#include "commands/init/model_map.hpp"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "dbt_utils/catalog.hpp"

namespace unit_commands_init_model_map_test {

namespace {

using dbt_utils::models::CatalogNode;
using dbt_utils::models::DbtCatalog;
using kivi_cli::commands::init::ModelMap;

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
    dbt_utils::derive_node_fields(catalog);
    return catalog;
}

TEST(ModelMap, MatchesModelsByTheirExactName) {
    const auto catalog = catalog_of({{"model.shop.staging.stg_orders", "stg_orders"},
                                     {"model.shop.orders", "Orders_Table"},
                                     {"model.shop.no_metadata", std::nullopt}});
    const ModelMap models(catalog.nodes);
    EXPECT_FALSE(models.empty());
    EXPECT_EQ(models.find("stg_orders"), &catalog.nodes.at("model.shop.staging.stg_orders"));
    EXPECT_EQ(models.find("Orders_Table"), &catalog.nodes.at("model.shop.orders"));
    // Without metadata the name comes from the id; the caller reports the missing metadata.
    EXPECT_EQ(models.find("no_metadata"), &catalog.nodes.at("model.shop.no_metadata"));
    EXPECT_EQ(models.find("STG_ORDERS"), nullptr);
    EXPECT_EQ(models.find("orders_table"), nullptr);
    EXPECT_EQ(models.find("customers"), nullptr);
}

TEST(ModelMap, SeedsSnapshotsAndTestsNeverMatch) {
    const auto catalog = catalog_of({{"seed.shop.raw_orders", "raw_orders"},
                                     {"snapshot.shop.orders_snapshot", "orders_snapshot"},
                                     {"test.shop.not_null_orders", "not_null_orders"}});
    const ModelMap models(catalog.nodes);
    EXPECT_TRUE(models.empty());
    for (const char* stem : {"raw_orders", "orders_snapshot", "not_null_orders"}) {
        EXPECT_EQ(models.find(stem), nullptr) << stem;
    }
}

TEST(ModelMap, OfTwoModelsOfOneNameTheLastUniqueIdWins) {
    const auto catalog =
        catalog_of({{"model.a.orders", "orders"}, {"model.b.orders_v2", "orders"}, {"seed.z.orders", "orders"}});
    EXPECT_EQ(ModelMap(catalog.nodes).find("orders"), &catalog.nodes.at("model.b.orders_v2"));
    // The choice follows the nodes' own ids, not the keys they are filed under.
    DbtCatalog swapped = catalog_of({{"model.a.orders", "orders"}, {"model.b.orders_v2", "orders"}});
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
    EXPECT_EQ(ModelMap(catalog.nodes).find("orders"), &catalog.nodes.at("model.shop.legacy_orders"));
}

}  // namespace

}  // namespace unit_commands_init_model_map_test
