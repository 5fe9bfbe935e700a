#pragma once
// Keeping the project's .dbtignore up to date when semantic models are
// generated beside their SQL files, so that dbt leaves them alone.

#include <filesystem>

#include "platform/error.hpp"
#include "utils/config.hpp"

namespace kivi_cli::commands::init {

// Appends a pattern for the YAML files below each model path that the file
// does not hold yet, printing each pattern's fate. The model paths are the
// project section's model_paths, else dbt's model-paths, else "models". A
// missing file is created only when there is something to add; a file that
// exists but cannot be read is left as it is, with a warning. Fails only
// when the file cannot be written.
platform::Status update_dbtignore(const std::filesystem::path& project_dir,
                                  const utils::config::ProjectContext* project);

}  // namespace kivi_cli::commands::init
