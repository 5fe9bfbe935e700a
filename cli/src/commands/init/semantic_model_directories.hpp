#pragma once
// Where the generated semantic models go, asked at the end of init: the
// directories are stored, relative to the project, as the first project
// context's semantic_model_paths, kiv.yml is saved and the init generator runs.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "utils/config.hpp"

namespace kivi_cli::commands::init {

// `entry` relative to `project_dir`, from the path texts alone. None when an
// absolute entry cannot be made relative (it is then kept as typed).
std::optional<std::string> relative_to_project(std::string_view entry, const std::filesystem::path& project_dir);

// Whether to run dbt and generate the semantic models now (default Yes).
platform::Result<bool> confirm_generation();

// Kept kiv.yml (the generation question was already answered Yes): asks for
// the directories, stores them, saves and generates.
platform::Status generate_semantic_models_flow(const std::filesystem::path& project_dir,
                                               const std::filesystem::path& config_path,
                                               utils::config::KiviConfig config);

// New kiv.yml: asks for the directories, then whether to generate; on Yes
// stores them, saves and generates. No is a success with nothing done.
platform::Status new_project_semantic_model_step(const std::filesystem::path& project_dir,
                                                 const std::filesystem::path& config_path,
                                                 utils::config::KiviConfig config);

}  // namespace kivi_cli::commands::init
