/*
 * Turns the text of a dbt catalog into DbtCatalog records and fills in fields that dbt leaves
 * implicit. Both parse_catalog and load_and_parse_catalog go through decode_catalog. It keeps the
 * text alive in a shared HeldText stored on the catalog, because the decoded records borrow their
 * strings from it. The nodes and sources maps are decoded as LargeMap entries of decode_piecewise.
 * derive_node_fields is a separate pass after decoding: load_and_parse_catalog runs it, while
 * parse_catalog leaves it to the caller.
 */
#include "dbt_utils/catalog.hpp"

#include <sys/stat.h>

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "platform/json/decode.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "platform/utf8.hpp"

#include "platform/json/piecewise.hpp"

namespace dbt_utils {
namespace {

using models::CatalogNode;
namespace term = platform::term;

constexpr std::array<std::string_view, 5> kNodeResourceTypes = {"model", "seed", "snapshot", "test", "source"};

// Up to the first dot, or the whole id when there is none: "model.shop.orders" gives "model".
std::string_view first_segment(std::string_view id) { return id.substr(0, id.find('.')); }

// After the last dot, or the whole id: "model.shop.orders" gives "orders", and "a.b." gives an
// empty view.
std::string_view last_segment(std::string_view id) {
    const auto dot = id.rfind('.');
    return dot == std::string_view::npos ? id : id.substr(dot + 1);
}

// Both fields come from the node's own id, never from the key it is stored under.
template <class IsResourceType>
void derive(CatalogNode& node, IsResourceType is_resource_type) {
    // Without a unique id both fields keep whatever they already held.
    if (!node.unique_id) return;
    const std::string_view id = *node.unique_id;
    const std::string_view type = first_segment(id);
    // A first segment outside the accepted set leaves resource_type as it was rather than clearing
    // it.
    if (is_resource_type(type)) node.resource_type = std::string(type);
    // A metadata name takes precedence over the id; with no metadata, id "seed.shop.countries"
    // gives node_name "countries", and an empty last segment leaves node_name untouched.
    if (node.metadata) {
        node.node_name = node.metadata->name;
    } else if (const std::string_view last = last_segment(id); !last.empty()) {
        node.node_name = std::string(last);
    }
}

// Decodes the text into records that borrow their strings from it; the
// catalog keeps the text. Nodes and sources, nearly all of a catalog, are
// parsed one at a time.
platform::json::DecodeResult<models::DbtCatalog> decode_catalog(platform::json::PaddedText text) {
    using models::DbtCatalog;
    auto held = std::make_shared<platform::json::HeldText>(std::move(text));
    using platform::json::LargeMap;
    auto catalog = platform::json::decode_piecewise(*held, LargeMap{"nodes", &DbtCatalog::nodes},
                                                    LargeMap{"sources", &DbtCatalog::sources});
    // The held text moves into the catalog only on success, so the records and the text they
    // borrow from share one lifetime.
    if (catalog) catalog->text.text = std::move(held);
    return catalog;
}

bool path_has_status(const std::filesystem::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

platform::json::DecodeResult<models::DbtCatalog> parse_catalog(std::string_view text) {
    std::string copy;
    // Reserving the padding up front gives the copy room beyond the text for PaddedText.
    copy.reserve(text.size() + platform::json::PaddedText::padding);
    copy.assign(text);
    return decode_catalog(platform::json::PaddedText(std::move(copy)));
}

void derive_node_fields(models::DbtCatalog& catalog) {
    // Nodes accept any of the five types in kNodeResourceTypes; sources accept only "source", so a
    // source whose id is "model.x.y" gets no resource_type.
    for (auto& [key, node] : catalog.nodes) {
        derive(node, [](std::string_view type) {
            for (const std::string_view known : kNodeResourceTypes) {
                if (type == known) return true;
            }
            return false;
        });
    }
    for (auto& [key, node] : catalog.sources) {
        derive(node, [](std::string_view type) { return type == "source"; });
    }
}

platform::Result<models::DbtCatalog> load_and_parse_catalog(const std::filesystem::path& path) {
    const std::string shown = platform::utf8::lossy(path.native());
    term::print_line(term::out("Loading dbt catalog from: " + shown, term::dim));

    // Anything that exists passes this check, a directory included; only a path stat cannot reach
    // gets this message.
    if (!path_has_status(path)) {
        return platform::fail("dbt catalog.json not found at " + shown +
                              ". Please ensure 'dbt docs generate' was run successfully.");
    }
    // Catalogs run to hundreds of megabytes: read once into memory and decoded there, never copied.
    auto text = platform::json::read_padded(path);
    if (!text) return platform::fail(std::move(text.error()).context("Failed to read catalog.json from " + shown));

    auto catalog = decode_catalog(std::move(*text));
    if (!catalog) {
        const auto& error = catalog.error();
        term::eprint_line("Detailed parsing error for " + shown + ": " + error.debug());
        return platform::fail("Failed to parse catalog.json from " + shown + ". Error: " + error.text() +
                              ". Ensure it matches expected dbt catalog structure (v1 tested).");
    }
    // Derived fields are filled only after a successful decode.
    derive_node_fields(*catalog);
    return std::move(*catalog);
}

}  // namespace dbt_utils
