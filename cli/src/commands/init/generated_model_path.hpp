#pragma once
// Where init's generator writes the semantic model of a SQL file.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kivi_cli::commands::init {

// Without a base folder: beside the SQL file, as NAME.yml. With one: the same
// place when the SQL file lies under the base; otherwise, under the base, the
// file's place below the first dbt model path that holds it, or just
// NAME.yml when none does (a folder repeated from the base stays:
// semantic/staging with models/staging/orders.sql gives
// semantic/staging/staging/orders.yml). `dbt_model_paths` is called only in
// that last case.
std::filesystem::path generated_model_path(const std::filesystem::path& sql_file,
                                           const std::optional<std::filesystem::path>& base,
                                           const std::filesystem::path& project_dir,
                                           const std::function<std::vector<std::string>()>& dbt_model_paths);

}  // namespace kivi_cli::commands::init
