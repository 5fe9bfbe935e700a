#pragma once
// What `kivi deploy` is asked to do, as the command line gives it to the command.

#include <optional>
#include <string>

#include "model_files/selection.hpp"

namespace kivi_cli::commands::deploy::deploy {

// Whether the models are sent to the service or only listed.
enum class DeployMode { send, dry_run };

// Whether the model directories are searched below their top level too.
using model_files::SearchDepth;

struct DeployArgs {
    std::optional<std::string> path{};  // the project directory; the current directory when absent
    DeployMode mode = DeployMode::send;
    SearchDepth search = SearchDepth::whole_tree;

    bool operator==(const DeployArgs&) const = default;
};

}  // namespace kivi_cli::commands::deploy::deploy
