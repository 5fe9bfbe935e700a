#pragma once
// Where `kivi generate` writes the semantic model of a SQL file.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kivi_cli::commands::generate {

// Without a base folder: beside the SQL file, as NAME.yml. With one: the
// file's place below the first dbt model path that holds it (or just its
// name when none does), under the base; a first folder that repeats the
// base's last one is not doubled (base semantic/staging with
// models/staging/orders.sql gives semantic/staging/orders.yml).
std::filesystem::path semantic_model_path(const std::filesystem::path& sql_file,
                                          const std::optional<std::filesystem::path>& base,
                                          const std::filesystem::path& project_dir,
                                          const std::vector<std::string>& dbt_model_paths);

}  // namespace kivi_cli::commands::generate
