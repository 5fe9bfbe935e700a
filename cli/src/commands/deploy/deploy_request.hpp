#pragma once
// One completed model and its SQL text as the dataset description the
// service receives. Dimensions and measures become one column list and the
// relationships a relationship list; everything else (metrics, filters,
// options, ...) travels in the whole model written as YAML in `yml_file`.

#include <string>

#include "semantic_layer/models.hpp"
#include "utils/kivi/types.hpp"

namespace kivi_cli::commands::deploy::deploy {

// Builds the request for a model completed by resolve_model_configurations
// (data source and schema present). Never fails: when the model cannot be
// written as YAML, a warning goes to stderr and `yml_file` is empty.
utils::kivi::types::DeployDatasetsRequest to_deploy_request(const semantic_layer::models::Model& model,
                                                            std::string sql);

}  // namespace kivi_cli::commands::deploy::deploy
