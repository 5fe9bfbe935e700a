#pragma once
// The catalog's models by name, for matching each SQL model file of a
// project by its stem.

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "dbt_utils/model_names.hpp"
#include "dbt_utils/models.hpp"

namespace kivi_cli::commands::init {

class ModelMap {
public:
    // Takes the model nodes that have a name; seeds, snapshots and tests never
    // match. Of two models of the same name the one whose unique id sorts last
    // (byte order) is kept, so that every run matches alike. Refers to the
    // nodes, which must outlive it.
    explicit ModelMap(const std::map<std::string, dbt_utils::models::CatalogNode>& nodes);

    bool empty() const { return by_name_.empty(); }

    // The model named `stem` exactly; failing that, the one model whose dbt
    // model name is `stem` (a warehouse may report names in upper case). Null
    // when neither matches.
    const dbt_utils::models::CatalogNode* find(std::string_view stem) const;

private:
    std::unordered_map<std::string, const dbt_utils::models::CatalogNode*> by_name_;
    dbt_utils::ModelsByDbtName by_dbt_name_;
};

}  // namespace kivi_cli::commands::init
