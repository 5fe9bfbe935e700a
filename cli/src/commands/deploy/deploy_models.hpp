#pragma once
// The models a deploy run takes up: the files the one selection of model
// files gives, each read, completed from kiv.yml and given its SQL, and
// turned into a request, with deploy's progress lines as it goes.

#include <filesystem>
#include <optional>

#include "commands/deploy/deploy_run.hpp"
#include "model_files/selection.hpp"

namespace kivi_cli::commands::deploy::deploy {

// Takes up the project's model files into the run: those under `scope` when
// it is given, else the project's, place by place or, failing that, as
// individual files searched `depth` deep.
void take_up_models(Run& run, const std::optional<std::filesystem::path>& scope, model_files::SearchDepth depth);

}  // namespace kivi_cli::commands::deploy::deploy
