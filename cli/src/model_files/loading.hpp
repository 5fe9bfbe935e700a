#pragma once
// From semantic-model files to models ready to validate or send: reading a
// file, completing each model's data source, schema and database from the
// project file (the one sequence `kivi parse` and `kivi deploy` share), and
// finding the SQL text of its dbt model.

#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "model_files/selection.hpp"
#include "platform/error.hpp"
#include "semantic_layer/models.hpp"
#include "utils/config.hpp"

namespace kivi_cli::model_files {

// A model and the project section whose paths led to its file (null when the
// file was found without one).
using ModelWithContext = std::pair<semantic_layer::models::Model, const utils::config::ProjectContext*>;

// Reads one semantic-model file: a list holding its one model. A file that
// cannot be read fails with the reader's text alone; one that does not hold a
// model with "Failed to parse model file {path}: {error}".
platform::Result<std::vector<semantic_layer::models::Model>> parse_model_file(const std::filesystem::path& path);

// Fills in each model's data source, schema and database, each from the
// first that has it: the model, its section, the configuration's top level.
// Fails at the first model left without data source or schema, or with an
// empty name; no models are given then.
platform::Result<std::vector<semantic_layer::models::Model>> resolve_model_configurations(
    std::vector<ModelWithContext> models, const utils::config::KiviConfig& config);

// The step of load_models that failed, each reported in its own words.
enum class LoadStep { read, complete };

struct LoadFailure {
    LoadStep step;
    platform::Error error;
};

// Reads the file (parse_model_file) and completes its models with the
// section's and the configuration's values (resolve_model_configurations).
// A file behind a symbolic link out of the project is not read: it fails.
std::expected<std::vector<semantic_layer::models::Model>, LoadFailure> load_models(
    const SelectedModelFile& file, const utils::config::KiviConfig& config);

// The text of "{name}.sql" in the first of the configured model directories
// (the section's when it lists any, else the top level's) that holds it, or a
// fallback SELECT of the model's table when none does. Prints which it was.
// `model` must be completed by resolve_model_configurations.
platform::Result<std::string> get_sql_content_for_model(const semantic_layer::models::Model& model,
                                                        const utils::config::KiviConfig* config,
                                                        const utils::config::ProjectContext* context,
                                                        const std::filesystem::path& project_root,
                                                        const std::filesystem::path& model_file);

}  // namespace kivi_cli::model_files
