#pragma once
// The first generation of semantic models at the end of init: runs dbt
// without asking and, for every project context of kiv.yml, writes one file
// per SQL model found in the catalog where no file is yet (any file there is
// kept), where `kivi generate` would; lists the semantic models it wrote or
// kept among dbt's models in .dbtignore (and no dbt property file), and names
// the files it kept and those it could not generate. The steps it shares with generate are generation::run_generation.

#include <filesystem>

#include "platform/error.hpp"
#include "utils/config.hpp"

namespace kivi_cli::commands::init {

// Fails only when the output folder cannot be created or .dbtignore cannot
// be written (the models written stay); every other problem is reported and
// the run succeeds.
platform::Status generate_semantic_models_from_dbt_catalog(const std::filesystem::path& project_dir,
                                                           const utils::config::KiviConfig& config);

}  // namespace kivi_cli::commands::init
