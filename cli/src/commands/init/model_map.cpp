/*
 * Indexes catalog model nodes by node_name, keeping the node with the greater unique_id on a
 * collision, with by_dbt_name_ as the fallback lookup when no node_name matches.
 */
#include "commands/init/model_map.hpp"

namespace kivi_cli::commands::init {

using dbt_utils::models::CatalogNode;

ModelMap::ModelMap(const std::map<std::string, CatalogNode>& nodes) {
    for (const auto& [key, node] : nodes) {
        if (node.resource_type != "model" || !node.node_name) continue;
        by_dbt_name_.add(node);
        const auto [held, added] = by_name_.try_emplace(*node.node_name, &node);
        // The greater unique_id wins whatever the iteration order, so duplicates resolve the same
        // way each run.
        if (!added && held->second->unique_id < node.unique_id) held->second = &node;
    }
}

const CatalogNode* ModelMap::find(std::string_view stem) const {
    if (const auto found = by_name_.find(std::string(stem)); found != by_name_.end()) return found->second;
    return by_dbt_name_.unique(stem);
}

}  // namespace kivi_cli::commands::init
