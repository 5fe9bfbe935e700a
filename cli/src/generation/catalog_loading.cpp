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

bool path_has_status(const std::filesystem::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::optional<dbt_utils::models::DbtCatalog> load_catalog_or_report(const std::filesystem::path& catalog_path,
                                                                    const CatalogLoadMessages& messages) {
    if (!path_has_status(catalog_path)) {
        term::eprint_line(term::err(messages.missing(platform::path_text::display(catalog_path)), term::red));
        return std::nullopt;
    }
    auto catalog = dbt_utils::load_and_parse_catalog(catalog_path);
    if (!catalog) {
        term::eprint_line(term::err(messages.unusable(catalog.error().outermost()), term::red));
        return std::nullopt;
    }
    term::print_line(term::out("✅ 成功解析 catalog.json.", term::green));
    return std::move(*catalog);
}

}  // namespace kivi_cli::generation
