#pragma once
// What the program reads from dbt's dbt_project.yml: the project name, the
// folders of the SQL models and the tree of model groups with the schema and
// database each sets. Reading it never fails a command: without a usable file
// there is simply no dbt project information.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/yaml/node.hpp"

namespace dbt_utils {

// One group of the `models` tree.
struct DbtModelGroupConfig {
    std::optional<std::string> group_schema;    // "+schema"
    std::optional<std::string> group_database;  // "+database"
    std::map<std::string, DbtModelGroupConfig> subgroups;

    bool operator==(const DbtModelGroupConfig&) const = default;
};

// The `models` mapping: every entry is a group, except the project-wide
// settings, whose keys begin with "+".
struct DbtProjectModelsBlock {
    std::map<std::string, DbtModelGroupConfig> groups;

    bool operator==(const DbtProjectModelsBlock&) const = default;
};

struct DbtProjectFileContent {
    std::optional<std::string> name;
    std::vector<std::string> model_paths{"models"};  // "model-paths"
    std::optional<DbtProjectModelsBlock> models;
    std::optional<std::string> packages_install_path;  // "packages-install-path"; dbt's default "dbt_packages"
    std::optional<std::string> target_path;            // "target-path"; dbt's default "target"

    bool operator==(const DbtProjectFileContent&) const = default;
};

// Decodes the text of a dbt_project.yml.
platform::yaml::DecodeResult<DbtProjectFileContent> parse_dbt_project_text(std::string_view text);

// Reads DIR/dbt_project.yml. None, silently, when there is no such regular
// file; none after a yellow warning on stderr when it cannot be read or
// decoded. Reads the file anew on every call.
std::optional<DbtProjectFileContent> parse_dbt_project_file_content(const std::filesystem::path& project_dir);

// The model-paths of DIR/dbt_project.yml as read (an empty list included), or
// the single "models" when the file gives no content. Reads the file anew.
std::vector<std::string> dbt_model_paths(const std::filesystem::path& project_dir);

}  // namespace dbt_utils
