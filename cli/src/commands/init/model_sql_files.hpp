#pragma once
// Which dbt SQL model files init's generator works on.

#include <filesystem>
#include <vector>

#include "utils/config.hpp"

namespace kivi_cli::commands::init {

// The SQL files below the project section's model_paths when it has any, else
// those below dbt's model-paths; each once, in byte order of their paths so
// that every run goes the same way. Prints which source it scans and warns
// about bad patterns and folders that cannot be read.
std::vector<std::filesystem::path> collect_model_sql_files(const std::filesystem::path& project_dir,
                                                           const utils::config::ProjectContext* project);

}  // namespace kivi_cli::commands::init
