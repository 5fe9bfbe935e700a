#pragma once
// The project contexts of kiv.yml that the generators serve: which of them a
// dbt SQL model file belongs to, and where each puts its semantic models.
// Each file is generated once, with the defaults of the context it belongs to.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/config.hpp"

namespace kivi_cli::generation {

// The sections of `projects`, in file order; without `projects`, one made of
// the top-level model_paths and semantic_model_paths (the top-level data
// source, schema and database are filled in later, when models are read).
// Never empty: an empty `projects` list gives one context with nothing set.
std::vector<utils::config::ProjectContext> generation_contexts(const utils::config::KiviConfig& config);

// Where the files that a model path entry names are looked for: the folder a
// search starts from and the rest of the entry, "." and ".." folded
// (configured_path), to match below it. Mostly the project folder and the
// folded entry; for an entry whose ".." lead out of the project folder, the
// folder they lead to and what follows them. An absolute entry is all rest:
// it stands for itself.
struct EntryStart {
    std::filesystem::path dir;
    std::string rest;  // empty when the entry names the folder itself
};
EntryStart entry_start(const std::filesystem::path& project_dir, std::string_view entry);

// True when one of the context's model paths that is not blank holds the
// SQL file: the file lies below the folder the entry names, or, for an entry
// holding "*", "?" or "[", the entry matches it as a pattern. Entries are
// taken as entry_start takes them.
bool context_holds(const utils::config::ProjectContext& context, const std::filesystem::path& sql_file,
                   const std::filesystem::path& project_dir);

// The index of the first context that holds the SQL file; 0, the first
// context, when none does.
std::size_t owning_context(const std::vector<utils::config::ProjectContext>& contexts,
                           const std::filesystem::path& sql_file, const std::filesystem::path& project_dir);

// Where the context's semantic models go: the first of its
// semantic_model_paths, taken by configured_path. None, for beside their SQL
// files, when it has none or that entry is empty.
std::optional<std::filesystem::path> context_place(const utils::config::ProjectContext& context,
                                                   const std::filesystem::path& project_dir);

}  // namespace kivi_cli::generation
