#pragma once
// Finding the catalog node of a dbt SQL model file. The two generators match
// by different rules, side by side here:
// - init's generator (ModelMap) knows the catalog's models by name and
//   matches a file by its stem;
// - `kivi generate` (CatalogLookup) holds each node under several keys built
//   from its dotted unique id and name, and matches a file by trying keys
//   built from its path, most specific first.
// Both fall back on the one model whose dbt model name is the stem.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbt_utils/model_names.hpp"
#include "dbt_utils/models.hpp"

namespace kivi_cli::generation {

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

struct CatalogLookup {
    // Unique ids, keys derived from them, and node names. Refers to the
    // nodes of the catalog it was built from, which must outlive it.
    std::unordered_map<std::string, const dbt_utils::models::CatalogNode*> keys;
    // The last resort when no key matches, as when the warehouse reports
    // names in upper case.
    dbt_utils::ModelsByDbtName models_by_dbt_name;

    bool empty() const { return keys.empty(); }
};

// Builds the lookup from the catalog's `nodes`, printing a yellow warning on
// stdout for each node name that is already a key (the first holder keeps it).
CatalogLookup build_catalog_lookup(const std::map<std::string, dbt_utils::models::CatalogNode>& nodes);

struct UniqueIdComponents {
    std::string project;
    std::string middle;
    std::string last;

    bool operator==(const UniqueIdComponents&) const = default;
};

// (project, middle, last) of an id with at least four dot-separated parts:
// model.shop.staging.daily.orders gives (shop, staging.daily, orders).
std::optional<UniqueIdComponents> extract_path_components(std::string_view unique_id);

// The folders of the SQL file below the first dbt model path that holds it,
// outermost first, then the file's stem; [stem] when no model path holds it.
// Empty when the file has no stem. Model paths are compared folded
// (utils::config::configured_path).
std::vector<std::string> extract_sql_file_path_components(const std::filesystem::path& sql_file,
                                                          const std::filesystem::path& project_dir,
                                                          const std::vector<std::string>& model_paths);

// The node of the first key the lookup holds among project.dirs.model,
// dirs.model, innermost_dir.model, project.model and model; failing those, the
// one model node whose dbt model name is `model_name`. Null when none matches.
const dbt_utils::models::CatalogNode* find_matching_catalog_node(const CatalogLookup& lookup,
                                                                 std::string_view project_name,
                                                                 const std::vector<std::string>& components,
                                                                 std::string_view model_name);

}  // namespace kivi_cli::generation
