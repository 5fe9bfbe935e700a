#pragma once
// Loading dbt's catalog for a generator. A catalog that is missing or cannot
// be used is told in the generator's words; whether that fails the run is the
// generator's to decide.

#include <filesystem>
#include <string>

#include "dbt_utils/models.hpp"
#include "platform/error.hpp"

namespace kivi_cli::generation {

// Each generator words the two failures its own way.
struct CatalogLoadMessages {
    std::string (*missing)(const std::string& path);    // nothing is at the catalog's path
    std::string (*unusable)(const std::string& error);  // it cannot be read or decoded
};

// The catalog at `catalog_path`, after a green "✅ 成功解析 catalog.json."; or
// an error whose message is the fitting one of `messages`, unstyled.
platform::Result<dbt_utils::models::DbtCatalog> load_catalog(const std::filesystem::path& catalog_path,
                                                             const CatalogLoadMessages& messages);

}  // namespace kivi_cli::generation
