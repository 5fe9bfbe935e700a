// The options offered when kiv.yml is created from dbt's model groups: one per
// group that covers a directory, labelled with what the context would hold.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/ranges.h>

#include "commands/init/project_file_creation.hpp"
#include "platform/path_text.hpp"
#include "platform/term/style.hpp"

namespace kivi_cli::commands::init {

namespace term = platform::term;

namespace {

constexpr std::string_view kCustomContextLabel = "自定义手动配置";

// Labels are shown by the choice prompt, which draws on stderr.
std::string styled(std::string_view text, term::Style style) { return term::err(text, style); }

// A first-level group covers the base paths themselves; a subgroup covers the
// folder its keys name under each of them.
std::vector<std::string> group_paths(const std::vector<std::string>& key_path,
                                     const std::vector<std::string>& base_model_paths) {
    std::vector<std::string> paths;
    paths.reserve(base_model_paths.size());
    for (const std::string& base : base_model_paths) {
        if (key_path.empty()) {
            paths.push_back(base);
            continue;
        }
        std::filesystem::path path(base);
        for (const std::string& key : key_path) path /= key;
        paths.push_back(platform::path_text::display(path));
    }
    // std::string compares as unsigned bytes, so this is byte order.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    return paths;
}

std::string label_of(const std::string& id, const std::optional<std::string>& schema, const std::string& database,
                     const std::vector<std::string>& paths) {
    return styled(id, term::bold_blue) + " (schema: " + styled(schema ? *schema : "default (CLI)", term::cyan) +
           ", db: " + styled(database, term::cyan) + ", paths: [" +
           styled(fmt::format("{}", fmt::join(paths, ", ")), term::dim) + "])";
}

}  // namespace

void collect_potential_dbt_contexts_recursive(
    std::vector<DbtDerivedContextInfo>& candidates, const dbt_utils::DbtModelGroupConfig& group,
    const std::vector<std::string>& key_path, const std::vector<std::string>& base_model_paths,
    const std::string& root_key, const std::string& default_database, const std::optional<std::string>& default_schema,
    const std::optional<std::string>& inherited_database, const std::optional<std::string>& inherited_schema) {
    // The group's own setting, else its parent's, else the data source's.
    const std::string effective_database = group.group_database.value_or(inherited_database.value_or(default_database));
    std::optional<std::string> effective_schema = default_schema;
    if (group.group_schema) {
        effective_schema = group.group_schema;
    } else if (inherited_schema) {
        effective_schema = inherited_schema;
    }

    std::vector<std::string> paths = group_paths(key_path, base_model_paths);
    // Without base paths a group covers nothing, but its subgroups are still looked at.
    if (!paths.empty()) {
        std::string id = root_key;
        for (const std::string& key : key_path) id += "." + key;
        std::string label = label_of(id, effective_schema, effective_database, paths);
        candidates.push_back(DbtDerivedContextInfo{
            .label = std::move(label),
            .paths = std::move(paths),
            .effective_database = effective_database,
            .root_key = root_key,
            .effective_schema = effective_schema,
        });
    }

    std::vector<std::string> child_path = key_path;
    for (const auto& [key, child] : group.subgroups) {
        child_path.push_back(key);
        collect_potential_dbt_contexts_recursive(candidates, child, child_path, base_model_paths, root_key,
                                                 default_database, default_schema, effective_database,
                                                 effective_schema);
        child_path.pop_back();
    }
}

std::vector<DbtDerivedContextInfo> dbt_context_candidates(const dbt_utils::DbtProjectModelsBlock& models,
                                                          const std::vector<std::string>& base_model_paths,
                                                          const std::string& default_database,
                                                          const std::optional<std::string>& default_schema) {
    std::vector<DbtDerivedContextInfo> candidates;
    for (const auto& [key, group] : models.groups) {
        collect_potential_dbt_contexts_recursive(candidates, group, {}, base_model_paths, key, default_database,
                                                 default_schema, std::nullopt, std::nullopt);
    }
    // Each label starts with the dotted key path, so a group sorts before its subgroups.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const DbtDerivedContextInfo& a, const DbtDerivedContextInfo& b) { return a.label < b.label; });
    return candidates;
}

DbtDerivedContextInfo custom_context_option() {
    return DbtDerivedContextInfo{
        .label = std::string(kCustomContextLabel),
        .paths = {},
        .effective_database = "",
        .root_key = std::string(kCustomContextRootKey),
        .effective_schema = std::nullopt,
    };
}

}  // namespace kivi_cli::commands::init
