#pragma once
// What `kivi deploy` is asked to do, as the command line gives it to the command.

#include <optional>
#include <string>

namespace kivi_cli::commands::deploy::deploy {

// Whether the models are sent to the service or only listed.
enum class DeployMode { send, dry_run };

// Whether the model directories are searched below their top level too.
enum class ModelSearch { recursive, top_level };

struct DeployArgs {
    std::optional<std::string> path{};  // the project directory; the current directory when absent
    DeployMode mode = DeployMode::send;
    ModelSearch search = ModelSearch::recursive;

    bool operator==(const DeployArgs&) const = default;
};

}  // namespace kivi_cli::commands::deploy::deploy
