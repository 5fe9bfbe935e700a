#pragma once
// Finding the catalog node of a dbt SQL model file. dbt knows a node by its
// dotted unique id, the user's project by file paths: the lookup holds each
// node under several keys built from its id and name, and a file is matched by
// trying keys built from its path, most specific first.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbt_utils/model_names.hpp"
#include "dbt_utils/models.hpp"

namespace kivi_cli::commands::generate {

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
// Empty when the file has no stem.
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

}  // namespace kivi_cli::commands::generate
