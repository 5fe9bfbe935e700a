#pragma once
// Where a SQL model's semantic-model file goes. `kivi generate` and init's
// generator both place files by this one rule, so that a later generate finds
// and updates what init wrote instead of writing a second copy.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kivi_cli::generation {

// What lies of `file` below `folder`, compared component by component as
// texts; none when the file is not below it: elsewhere, the folder itself, or
// a ".." in what lies below that would lead back out.
std::optional<std::string> path_below(const std::filesystem::path& file, const std::filesystem::path& folder);

// The SQL file's place below the first dbt model path (taken by
// utils::config::configured_path) that holds it, with the extension "yml";
// just its stem followed by ".yml" when no model path holds it.
std::filesystem::path place_below_model_path(const std::filesystem::path& sql_file,
                                             const std::filesystem::path& project_dir,
                                             const std::vector<std::string>& dbt_model_paths);

// Without a base folder: beside the SQL file, as NAME.yml. With one that
// holds the SQL file: its place below the base, at any depth (base
// models/staging/tmp with models/staging/tmp/orders.sql gives
// models/staging/tmp/orders.yml). With any other: the file's place below the
// first dbt model path that holds it (or just its name when none does),
// under the base; a first folder that repeats the base's last one is not
// doubled (base semantic/staging with models/staging/orders.sql gives
// semantic/staging/orders.yml).
std::filesystem::path semantic_model_path(const std::filesystem::path& sql_file,
                                          const std::optional<std::filesystem::path>& base,
                                          const std::filesystem::path& project_dir,
                                          const std::vector<std::string>& dbt_model_paths);

}  // namespace kivi_cli::generation
