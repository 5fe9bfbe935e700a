/*
 * Checks that dbt_model_name takes a model's dbt name from the last dot-separated segment of its
 * unique id. It gives nothing for seeds, for tests, for an empty last segment or for a default
 * node. It also checks that ModelsByDbtName::unique returns a node only when exactly one model
 * bears that name.
 */
#include "dbt_utils/model_names.hpp"

#include <string>

#include <gtest/gtest.h>

#include "dbt_utils/catalog.hpp"

namespace unit_dbt_utils_model_names_test {

namespace {

using dbt_utils::ModelsByDbtName;
using dbt_utils::models::CatalogNode;

// Runs derive_node_fields on a one-node catalog and returns a copy of that node with its derived
// fields filled in.
CatalogNode node_with_id(const std::string& id) {
    dbt_utils::models::DbtCatalog catalog;
    catalog.nodes[id].unique_id = id;
    dbt_utils::derive_node_fields(catalog);
    return catalog.nodes.begin()->second;
}

TEST(DbtModelName, IsTheLastSegmentOfAModelsId) {
    EXPECT_EQ(dbt_utils::dbt_model_name(node_with_id("model.shop.staging.stg_orders")), "stg_orders");
    EXPECT_EQ(dbt_utils::dbt_model_name(node_with_id("model.shop.orders")), "orders");
    EXPECT_EQ(dbt_utils::dbt_model_name(node_with_id("seed.shop.orders")), std::nullopt);
    EXPECT_EQ(dbt_utils::dbt_model_name(node_with_id("test.shop.orders")), std::nullopt);
    EXPECT_EQ(dbt_utils::dbt_model_name(node_with_id("model.shop.")), std::nullopt);
    EXPECT_EQ(dbt_utils::dbt_model_name(CatalogNode{}), std::nullopt);
}

TEST(ModelsByDbtName, GivesOnlyAnUnambiguousModel) {
    const CatalogNode a = node_with_id("model.a.orders");
    const CatalogNode b = node_with_id("model.b.orders");
    const CatalogNode c = node_with_id("model.a.customers");
    const CatalogNode seed = node_with_id("seed.a.payments");
    ModelsByDbtName index;
    for (const CatalogNode* node : {&a, &b, &c, &seed}) index.add(*node);
    // customers has one model. orders has two, so neither is returned. payments belongs only to a
    // seed. The lookup is case-sensitive, so CUSTOMERS finds nothing.
    EXPECT_EQ(index.unique("customers"), &c);
    EXPECT_EQ(index.unique("orders"), nullptr);
    EXPECT_EQ(index.unique("payments"), nullptr);
    EXPECT_EQ(index.unique("CUSTOMERS"), nullptr);
}

}  // namespace

}  // namespace unit_dbt_utils_model_names_test
