#pragma once
// `kivi deploy`: reads the project's semantic-model files, completes each
// model from the project file, attaches its SQL, sends every model to the
// service in one request and prints the service's verdict on each, then a
// summary. Fails when any file or model failed. A dry run lists the requests
// instead of sending them, and fails on the same failures.

#include "commands/deploy/deploy_args.hpp"
#include "platform/error.hpp"

namespace kivi_cli::commands::deploy::deploy {

// Deploys the models of the project in args.path (the current directory when
// absent): those of the project sections' semantic-model directories, or,
// when these give no file, the .yml files of the model directories (searched
// below their top level only with SearchDepth::whole_tree).
platform::Status deploy(const DeployArgs& args);

}  // namespace kivi_cli::commands::deploy::deploy
