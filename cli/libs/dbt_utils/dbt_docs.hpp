#pragma once
// Refreshing dbt's catalog by running `dbt docs generate`.

#include <filesystem>

#include "platform/error.hpp"

namespace dbt_utils {

// Runs `dbt docs generate --project-dir DIR` (dbt found on PATH) with a
// spinner on stderr while it works. On success prints a green line and
// discards dbt's output; when dbt fails, prints a red report with its status
// and both captured streams on stderr and fails. Fails as well, with the
// operating system's error as cause, when dbt cannot be started.
platform::Status run_dbt_docs_generate(const std::filesystem::path& project_dir);

}  // namespace dbt_utils
