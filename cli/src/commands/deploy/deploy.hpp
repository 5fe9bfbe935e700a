#pragma once
// `kivi deploy`: reads the project's semantic-model files, completes each
// model from the project file, attaches its SQL, sends every model to the
// service in one request and prints the service's verdict on each, then a
// summary. Fails when any file or model failed. A dry run lists the requests
// instead of sending them, and fails on the same failures.

#include <optional>
#include <string>

#include "platform/error.hpp"

namespace kivi_cli::commands::deploy::deploy {

// Deploys the models of the project in path (the current directory when
// absent): those of the project sections' semantic-model directories, or,
// when these give no file, the .yml files of the model directories (searched
// recursively only with `recursive`).
platform::Status deploy(const std::optional<std::string>& path, bool dry_run, bool recursive);

}  // namespace kivi_cli::commands::deploy::deploy
