#pragma once
// The project's .dbtignore as a place to write: init changes it only where no
// symbolic link carries the write out of the project.

#include <filesystem>

#include "platform/error.hpp"

namespace kivi_cli::commands::init {

// Fails, with the message of a failed write of .dbtignore, when a symbolic
// link would carry a write of the project's .dbtignore out of the project.
platform::Status check_dbtignore_place(const std::filesystem::path& project_dir);

}  // namespace kivi_cli::commands::init
