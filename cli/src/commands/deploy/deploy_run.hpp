#pragma once
// What one `kivi deploy` run builds up: where it works, its project file, the
// requests and their mappings, the outcome and the progress shown.

#include <filesystem>
#include <optional>
#include <vector>

#include "commands/deploy/deploy_batch.hpp"
#include "commands/deploy/deploy_progress.hpp"
#include "utils/config.hpp"

namespace kivi_cli::commands::deploy::deploy {

struct Run {
    std::filesystem::path root;  // where kiv.yml is, what labels are relative to
    std::optional<utils::config::KiviConfig> config;
    DeployBatch requests;
    std::vector<ModelMapping> mappings;
    DeployResult result;
    DeployProgress progress;
};

}  // namespace kivi_cli::commands::deploy::deploy
