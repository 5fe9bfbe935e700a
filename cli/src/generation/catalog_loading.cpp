/*
 * Loads dbt's catalog after checking that something exists at its path, words each failure with
 * the caller's messages, and announces a successful load in green.
 */
#include "generation/catalog_loading.hpp"

#include <sys/stat.h>

#include <utility>

#include "dbt_utils/catalog.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"

namespace kivi_cli::generation {

namespace term = platform::term;

namespace {

// stat follows symbolic links, so a dangling link counts as missing; a directory passes this
// check.
bool path_has_status(const std::filesystem::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

platform::Result<dbt_utils::models::DbtCatalog> load_catalog(const std::filesystem::path& catalog_path,
                                                             const CatalogLoadMessages& messages) {
    if (!path_has_status(catalog_path)) {
        return platform::fail(messages.missing(platform::path_text::display(catalog_path)));
    }
    auto catalog = dbt_utils::load_and_parse_catalog(catalog_path);
    // Only the outermost message of the load failure reaches the caller's wording.
    if (!catalog) return platform::fail(messages.unusable(catalog.error().outermost()));
    term::print_line(term::out("✅ 成功解析 catalog.json.", term::green));
    return std::move(*catalog);
}

}  // namespace kivi_cli::generation
