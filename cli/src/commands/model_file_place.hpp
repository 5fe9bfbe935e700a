#pragma once
// Where a SQL model's semantic-model file lies relative to an output folder.

#include <filesystem>
#include <string>
#include <vector>

namespace kivi_cli::commands {

// The SQL file's place below the first dbt model path (taken below the
// project folder) that holds it, with the extension "yml"; just its stem
// followed by ".yml" when no model path holds it.
std::filesystem::path place_below_model_path(const std::filesystem::path& sql_file,
                                             const std::filesystem::path& project_dir,
                                             const std::vector<std::string>& dbt_model_paths);

}  // namespace kivi_cli::commands
