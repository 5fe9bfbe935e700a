#pragma once
// `kivi deploy`: sends the semantic models of a project to the service.

#include <optional>
#include <string>

#include "platform/error.hpp"

namespace kivi_cli::commands::deploy::deploy {

// Deploys the models found under path (the project file's paths when absent);
// a dry run only lists the requests.
platform::Status deploy(const std::optional<std::string>& path, bool dry_run, bool recursive);

}  // namespace kivi_cli::commands::deploy::deploy
