#pragma once
// The project file kiv.yml: the settings the commands share (default data
// source, schema and database, exclusion rules, model directories) and the
// named project sections that carry their own values of them.
//
// Every key is optional; an absent value and a present empty one differ
// everywhere. `dataset_id` is read as a second name of `schema` and
// `project_id` of `database`; they are written under their own names.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace kivi_cli::utils::config {

// The project file's name, in the project's top directory.
inline constexpr std::string_view kProjectFileName = "kiv.yml";

// One named project section.
struct ProjectContext {
    std::optional<std::string> data_source_name;
    std::optional<std::string> schema;
    std::optional<std::string> database;
    std::optional<std::vector<std::string>> exclude_files;
    std::optional<std::vector<std::string>> exclude_tags;
    std::optional<std::vector<std::string>> model_paths;
    std::optional<std::string> name;
    std::optional<std::vector<std::string>> semantic_model_paths;

    // The name, or "DefaultProjectContext" for a section without one.
    std::string_view display_name() const;

    bool operator==(const ProjectContext&) const = default;
};

// The path a configured folder names (an entry of kiv.yml, or one of dbt's
// model-paths): below base, the project folder, unless absolute; its "." and
// ".." folded lexically (links are not resolved), so that "models/../models"
// is "models" wherever paths are compared or files placed. The entry as
// written stays what kiv.yml holds and what messages quote.
std::filesystem::path configured_path(const std::filesystem::path& base, std::string_view entry);

// A configured directory as a path, with the section it came from; the
// context is null for a top-level entry and points into the configuration.
struct EffectivePath {
    std::filesystem::path path;
    const ProjectContext* context = nullptr;
};

// Where a section's semantic models live, its place: its semantic-model
// directories when it lists any, else its model directories, where the
// models are kept beside their SQL files. Every command goes by this one rule.
struct ModelPlace {
    enum class Kind { semantic_model_directory, beside_sql };
    std::filesystem::path path;  // the entry joined to the base (configured_path)
    std::string entry;           // as written in kiv.yml
    const ProjectContext* context = nullptr;
    Kind kind = Kind::semantic_model_directory;
};

struct KiviConfig {
    std::optional<std::string> data_source_name;
    std::optional<std::string> schema;
    std::optional<std::string> database;
    std::optional<std::vector<std::string>> exclude_files;
    std::optional<std::vector<std::string>> exclude_tags;
    std::optional<std::vector<std::string>> model_paths;
    std::optional<std::vector<std::string>> semantic_model_paths;
    std::optional<std::vector<ProjectContext>> projects;

    // Looks for kiv.yml in dir. None, after an information line on stdout,
    // when there is no such file or it is blank. Validates the exclusion
    // patterns and prints the top-level settings that are present.
    static platform::Result<std::optional<KiviConfig>> load_from_dir(const std::filesystem::path& dir);

    // Reads the file at path; prints nothing and validates nothing.
    static platform::Result<KiviConfig> load(const std::filesystem::path& path);

    // Reads a configuration from YAML text.
    static platform::Result<KiviConfig> from_yaml(std::string_view text);

    // The configuration as YAML text: present keys only.
    platform::Result<std::string> to_yaml() const;

    // Writes the file at path (atomically), creating its missing parent
    // directories. A failure's outermost text names the path and the system's reason.
    platform::Status save(const std::filesystem::path& path) const;
    // Fails, as save would, when a symbolic link would carry the write out of
    // the folder that holds the file (platform::WriteGuard).
    static platform::Status check_save_place(const std::filesystem::path& path);

    // The sections' model_paths when `projects` is present, else the
    // top-level ones, each taken from base by configured_path.
    std::vector<EffectivePath> resolve_effective_model_paths(const std::filesystem::path& base) const;
    // The same with semantic_model_paths.
    std::vector<EffectivePath> resolve_effective_semantic_model_paths(const std::filesystem::path& base) const;
    // Each section's place in order (the top level's when `projects` is
    // absent), one entry per directory, taken from base by configured_path.
    std::vector<ModelPlace> resolve_model_places(const std::filesystem::path& base) const;

    KiviConfig clone() const { return *this; }

    bool operator==(const KiviConfig&) const = default;
};

}  // namespace kivi_cli::utils::config
