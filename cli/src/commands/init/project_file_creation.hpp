#pragma once
// Writing a new kiv.yml: the model groups of dbt_project.yml are offered as
// project contexts to pick from, one option per group of the project's own
// tree that covers an existing directory, labelled with what the context
// would hold; without them (or on request) the user types the model
// directories, with a suggestion from dbt_project.yml, and the answer is
// split into a path list.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

// The options of every group under `models`, each inheriting the defaults it
// does not override, sorted by label byte by byte (a group before its
// subgroups). The manual option is not among them.
std::vector<DbtDerivedContextInfo> dbt_context_candidates(const dbt_utils::DbtProjectModelsBlock& models,
                                                          const std::vector<std::string>& base_model_paths,
                                                          const std::string& default_database,
                                                          const std::optional<std::string>& default_schema);

// The options offered for the dbt project in `dbt_project_dir`, as
// dbt_context_candidates gives them, from the project's own tree only: the
// first-level group named after the project. Without a name, or without a
// group of that name, every first-level group is looked at. Only the options
// with at least one path that is a directory in the project remain.
std::vector<DbtDerivedContextInfo> offered_dbt_contexts(const dbt_utils::DbtProjectFileContent& content,
                                                        const std::filesystem::path& dbt_project_dir,
                                                        const std::string& default_database,
                                                        const std::optional<std::string>& default_schema);

// The option that stands for typing the model directories by hand.
DbtDerivedContextInfo custom_context_option();

// The answer as a list (split_answer_list). None when the whole answer is
// blank; an answer of only commas gives an empty list.
std::optional<std::vector<std::string>> split_model_paths_answer(std::string_view answer);

// Asks which contexts the project has and saves kiv.yml at `config_path`.
platform::Status create_kivi_config_file(const std::filesystem::path& config_path, const std::string& data_source_name,
                                         const std::string& database, const std::optional<std::string>& schema);

}  // namespace kivi_cli::commands::init
