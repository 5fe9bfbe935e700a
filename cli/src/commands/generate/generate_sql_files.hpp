#pragma once
// Which dbt SQL model files `kivi generate` works on: those under --path, else
// those under the project file's model paths, else those under dbt's own
// model-paths.

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kivi_cli::commands::generate {

struct SqlFileSources {
    std::filesystem::path project_dir;
    std::optional<std::string> path_arg;                      // --path
    std::optional<std::vector<std::string>> kiv_model_paths;  // of the first project section of kiv.yml
    std::vector<std::string> dbt_model_paths;                 // model-paths of dbt_project.yml
};

// Collects the files in up to three stages, each tried only while nothing was
// found, printing which stage runs and warning about bad paths and patterns.
// Relative paths are taken below the project folder.
std::set<std::filesystem::path> collect_sql_files(const SqlFileSources& sources);

}  // namespace kivi_cli::commands::generate
