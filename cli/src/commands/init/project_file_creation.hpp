#pragma once
// Writing a new kiv.yml: the model groups of dbt_project.yml are offered as
// project contexts to pick from; without them (or on request) the user types
// the model directories.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dbt_utils/dbt_project_file.hpp"
#include "platform/error.hpp"

namespace kivi_cli::commands::init {

inline constexpr std::string_view kCustomContextRootKey = "___CUSTOM_KIVI_CONFIG___";

// One option of the dbt-group choice.
struct DbtDerivedContextInfo {
    std::string label;               // shown as is; also the sort key
    std::vector<std::string> paths;  // model directories, sorted, no duplicates
    std::string effective_database;
    std::string root_key;  // the first-level group's key
    std::optional<std::string> effective_schema;

    bool is_custom() const { return root_key == kCustomContextRootKey; }
};

// Appends the option of `group` (when it covers a path) and those of its
// subgroups, each inheriting the database and schema it does not set.
void collect_potential_dbt_contexts_recursive(
    std::vector<DbtDerivedContextInfo>& candidates, const dbt_utils::DbtModelGroupConfig& group,
    const std::vector<std::string>& key_path, const std::vector<std::string>& base_model_paths,
    const std::string& root_key, const std::string& default_database, const std::optional<std::string>& default_schema,
    const std::optional<std::string>& inherited_database, const std::optional<std::string>& inherited_schema);

// The options of every group under `models`, each inheriting the defaults it
// does not override, sorted by label byte by byte (a group before its
// subgroups). The manual option is not among them.
std::vector<DbtDerivedContextInfo> dbt_context_candidates(const dbt_utils::DbtProjectModelsBlock& models,
                                                          const std::vector<std::string>& base_model_paths,
                                                          const std::string& default_database,
                                                          const std::optional<std::string>& default_schema);

// The option that stands for typing the model directories by hand.
DbtDerivedContextInfo custom_context_option();

// Asks which contexts the project has and saves kiv.yml at `config_path`.
platform::Status create_kivi_config_file(const std::filesystem::path& config_path, const std::string& data_source_name,
                                         const std::string& database, const std::optional<std::string>& schema);

}  // namespace kivi_cli::commands::init
