#pragma once
// Loading dbt's catalog for a generator: a catalog that is missing or cannot
// be used is reported, never an error, since the user may generate later.

#include <filesystem>
#include <optional>
#include <string>

#include "dbt_utils/models.hpp"

namespace kivi_cli::generation {

// Each generator words the two failures its own way.
struct CatalogLoadMessages {
    std::string (*missing)(const std::string& path);    // nothing is at the catalog's path
    std::string (*unusable)(const std::string& error);  // it cannot be read or decoded
};

// The catalog at `catalog_path`, after a green "✅ 成功解析 catalog.json."; or
// none after the fitting message, red on stderr.
std::optional<dbt_utils::models::DbtCatalog> load_catalog_or_report(const std::filesystem::path& catalog_path,
                                                                    const CatalogLoadMessages& messages);

}  // namespace kivi_cli::generation
