#pragma once
// dbt's own files and folders in a dbt project: its project files and the
// folders where it installs packages and writes its output. They belong to
// dbt, never hold kivi's semantic models, and searches for models pass over
// them.

#include <filesystem>
#include <vector>

namespace dbt_utils {

// True for dbt_project.yml, and for packages.yml, dependencies.yml,
// selectors.yml and profiles.yml beside a dbt_project.yml (elsewhere those
// names may be a semantic model's, such as that of a dbt model "packages").
bool is_dbt_project_file(const std::filesystem::path& file);

// The folders where the dbt project in `dir` installs packages and writes
// its output ("packages-install-path" and "target-path" of its
// dbt_project.yml, by default dbt_packages and target), below `dir`; none
// when `dir` holds no dbt_project.yml. A file that cannot be read gives the
// defaults, silently: this only keeps searches out of dbt's folders.
std::vector<std::filesystem::path> dbt_output_folders(const std::filesystem::path& dir);

}  // namespace dbt_utils
