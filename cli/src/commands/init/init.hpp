#pragma once
// `kivi init`: sets up a project (data source, kiv.yml, semantic-model directories).

#include <optional>
#include <string>

#include "platform/error.hpp"

namespace kivi_cli::commands::init {

// Runs the init flow for the directory given by --destination-path (the current
// directory when absent).
platform::Status init(const std::optional<std::string>& destination_path);

}  // namespace kivi_cli::commands::init
