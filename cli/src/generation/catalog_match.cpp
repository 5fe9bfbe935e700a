/*
 * Indexes catalog nodes and matches dbt SQL files against them. ModelMap keys model nodes by name
 * with a dbt-name fallback; build_catalog_lookup fills a CatalogLookup with unique ids, dotted
 * keys derived from them, and node names. extract_sql_file_path_components turns a file path into
 * folders plus stem, which find_matching_catalog_node turns into candidate keys tried in order.
 * Every map holds pointers into the node map it was built from.
 */
#include "generation/catalog_match.hpp"

#include <utility>

#include <fmt/ranges.h>

#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "utils/config.hpp"

namespace kivi_cli::generation {

using dbt_utils::models::CatalogNode;

ModelMap::ModelMap(const std::map<std::string, CatalogNode>& nodes) {
    for (const auto& [key, node] : nodes) {
        if (node.resource_type != "model" || !node.node_name) continue;
        by_dbt_name_.add(node);
        // try_emplace keeps an existing entry; replacing it when its id sorts lower makes the
        // byte-greatest unique id win, whatever order the nodes come in.
        const auto [held, added] = by_name_.try_emplace(*node.node_name, &node);
        if (!added && held->second->unique_id < node.unique_id) held->second = &node;
    }
}

const CatalogNode* ModelMap::find(std::string_view stem) const {
    if (const auto found = by_name_.find(std::string(stem)); found != by_name_.end()) return found->second;
    // Reached only when no model carries `stem` as its exact name.
    return by_dbt_name_.unique(stem);
}

using dbt_utils::models::CatalogNode;
namespace stdfs = std::filesystem;

namespace {

// Empty parts are kept: "a..b" gives a, "", b, and an id without dots gives one part. When no dot
// is left, dot - start wraps, and substr clamps it to the rest of the id.
std::vector<std::string_view> split_at_dots(std::string_view id) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = id.find('.', start);
        parts.push_back(id.substr(start, dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// A path with no filename or an empty stem yields nothing, which later leaves the components empty
// or lacking the stem.
std::optional<std::string> stem_of(const stdfs::path& file) {
    if (!file.has_filename()) return std::nullopt;
    const stdfs::path stem = file.stem();
    if (stem.empty()) return std::nullopt;
    return platform::path_text::display(stem);
}

}  // namespace

CatalogLookup build_catalog_lookup(const std::map<std::string, CatalogNode>& nodes) {
    namespace term = platform::term;
    CatalogLookup lookup;
    // Two slots per node is only a starting size; nodes with derived keys add more and the map
    // grows.
    lookup.keys.reserve(nodes.size() * 2);
    for (const auto& [key, node] : nodes) {
        // Plain assignment, so a derived key already set by an earlier node is taken over by the
        // later one; only node names keep their first holder. Trace: model.shop.staging.orders
        // adds shop.staging.orders, shop.orders and staging.orders.
        lookup.keys[key] = &node;
        if (auto parts = extract_path_components(key)) {
            lookup.keys[parts->project + "." + parts->middle + "." + parts->last] = &node;
            lookup.keys[parts->project + "." + parts->last] = &node;
            lookup.keys[parts->middle + "." + parts->last] = &node;
        }
        if (node.node_name) {
            // The check sees every key so far, ids and derived keys included, not only earlier
            // names.
            if (lookup.keys.contains(*node.node_name)) {
                term::print_line(term::out("⚠️ 警告: 目录中存在多个具有名称 '" + *node.node_name +
                                               "' 的模型。使用路径信息进行区分。",
                                           term::yellow));
            } else {
                lookup.keys.emplace(*node.node_name, &node);
            }
        }
        lookup.models_by_dbt_name.add(node);
    }
    return lookup;
}

std::optional<UniqueIdComponents> extract_path_components(std::string_view unique_id) {
    const std::vector<std::string_view> parts = split_at_dots(unique_id);
    const size_t n = parts.size();
    // Three-part ids such as model.shop.orders give nothing and add no derived keys.
    if (n < 4) return std::nullopt;
    UniqueIdComponents out;
    out.project = parts[1];
    out.last = parts[n - 1];
    // Only model ids of five or more parts join the middle; others take the third part alone, so
    // test.shop.a.b.c gives middle a and last c.
    if (parts[0] == "model" && n >= 5) {
        out.middle = fmt::format("{}", fmt::join(parts.begin() + 2, parts.end() - 1, "."));
    } else {
        out.middle = parts[2];
    }
    return out;
}

std::vector<std::string> extract_sql_file_path_components(const stdfs::path& sql_file, const stdfs::path& project_dir,
                                                          const std::vector<std::string>& model_paths) {
    namespace path_text = platform::path_text;
    const std::optional<std::string> stem = stem_of(sql_file);
    const auto relative = path_text::strip_prefix(sql_file.native(), project_dir.native());
    if (relative && !model_paths.empty()) {
        for (const std::string& model_path : model_paths) {
            const stdfs::path full = utils::config::configured_path(project_dir, model_path);
            // Tried first against the file's path relative to the project, then against the
            // absolute configured path; a model path that holds neither is skipped.
            auto rest = path_text::strip_prefix(*relative, path_text::fold(model_path));
            if (!rest) rest = path_text::strip_prefix(sql_file.native(), full.native());
            if (!rest) continue;
            // The rest's folders, without the file itself.
            std::vector<std::string> out;
            // Trace: with model path models, the file models/staging/orders.sql gives staging then
            // the stem, so [staging, orders].
            for (const stdfs::path& part : stdfs::path(*rest).parent_path()) out.push_back(path_text::display(part));
            if (stem) out.push_back(*stem);
            return out;
        }
    }
    // No model path holds the file, or there are none: only the stem.
    if (stem) return {*stem};
    return {};
}

const CatalogNode* find_matching_catalog_node(const CatalogLookup& lookup, std::string_view project_name,
                                              const std::vector<std::string>& components, std::string_view model_name) {
    const std::string project(project_name);
    const std::string model(model_name);
    std::vector<std::string> keys;
    const size_t k = components.size();
    // The last component, the stem, is dropped and model_name used instead. Trace: project shop,
    // components [staging, daily, orders], model orders tries shop.staging.daily.orders,
    // staging.daily.orders, daily.orders, then shop.orders and orders.
    if (k >= 2) {
        const std::vector<std::string_view> dirs(components.begin(), components.end() - 1);
        const std::string joined_dirs = fmt::format("{}", fmt::join(dirs, "."));
        keys.push_back(project + "." + joined_dirs + "." + model);
        keys.push_back(joined_dirs + "." + model);
        keys.push_back(components[k - 2] + "." + model);
    }
    // With no components at all, only the bare model name is tried.
    if (k >= 1) keys.push_back(project + "." + model);
    keys.push_back(model);
    for (const std::string& key : keys) {
        if (const auto found = lookup.keys.find(key); found != lookup.keys.end()) return found->second;
    }
    return lookup.models_by_dbt_name.unique(model);
}

}  // namespace kivi_cli::generation
