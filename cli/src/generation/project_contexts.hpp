#pragma once
// The project contexts of kiv.yml that the generators serve: which of them a
// dbt SQL model file belongs to, and where each puts its semantic models.
// Each file is generated once, with the defaults of the context it belongs to.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "utils/config.hpp"

namespace kivi_cli::generation {

// The sections of `projects`, in file order; without `projects`, one made of
// the top-level model_paths and semantic_model_paths (the top-level data
// source, schema and database are filled in later, when models are read).
// Never empty: an empty `projects` list gives one context with nothing set.
std::vector<utils::config::ProjectContext> generation_contexts(const utils::config::KiviConfig& config);

// True when one of the context's model paths that is not blank holds the
// SQL file: the file lies below the folder the entry names, or, for an entry
// holding "*", "?" or "[", the entry matches it as a pattern. Relative
// entries are taken below the project folder.
bool context_holds(const utils::config::ProjectContext& context, const std::filesystem::path& sql_file,
                   const std::filesystem::path& project_dir);

// The index of the first context that holds the SQL file; 0, the first
// context, when none does.
std::size_t owning_context(const std::vector<utils::config::ProjectContext>& contexts,
                           const std::filesystem::path& sql_file, const std::filesystem::path& project_dir);

// Where the context's semantic models go: the first of its
// semantic_model_paths, below the project folder (an absolute entry stands
// for itself). None, for beside their SQL files, when it has none or that
// entry is empty.
std::optional<std::filesystem::path> context_place(const utils::config::ProjectContext& context,
                                                   const std::filesystem::path& project_dir);

}  // namespace kivi_cli::generation
