#pragma once
// Keeping the project's .dbtignore up to date with the semantic-model files a
// run created among dbt's models, so that dbt leaves them alone.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.hpp"

namespace kivi_cli::commands::init {

// Appends one line for each of `created` that lies below one of dbt's model
// paths and is not listed yet, printing what it adds (a count in place of
// the lines when there are many). The lines already there stay as they are.
// Nothing is printed, and no file is created, when none of the files lies
// below a model path. A file that exists but cannot be read is left as it
// is, with a warning. Fails only when the file cannot be written.
platform::Status record_in_dbtignore(const std::filesystem::path& project_dir,
                                     const std::vector<std::filesystem::path>& created,
                                     const std::vector<std::string>& dbt_model_paths);

}  // namespace kivi_cli::commands::init
