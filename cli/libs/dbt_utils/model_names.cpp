/*
 * Takes a model's dbt name from the part of its unique id after the last dot. It then counts the
 * nodes under each name, so a name that several nodes share yields no node.
 */
#include "dbt_utils/model_names.hpp"

namespace dbt_utils {

using models::CatalogNode;

std::optional<std::string_view> dbt_model_name(const CatalogNode& node) {
    if (node.resource_type != "model" || !node.unique_id) return std::nullopt;
    const std::string_view id = *node.unique_id;
    // When the id has no dot, rfind gives npos and npos + 1 wraps to 0, so the whole id is taken.
    // For example, "model.pkg.orders" gives "orders".
    const std::string_view last = id.substr(id.rfind('.') + 1);
    if (last.empty()) return std::nullopt;
    return last;
}

void ModelsByDbtName::add(const CatalogNode& node) {
    const auto name = dbt_model_name(node);
    if (!name) return;
    Holders& holders = holders_[std::string(*name)];
    // Only the first node of a name is kept. Later nodes raise the count, and unique() refuses any
    // count other than one.
    if (holders.count++ == 0) holders.first = &node;
}

const CatalogNode* ModelsByDbtName::unique(std::string_view name) const {
    const auto found = holders_.find(std::string(name));
    if (found == holders_.end() || found->second.count != 1) return nullptr;
    return found->second.first;
}

}  // namespace dbt_utils
