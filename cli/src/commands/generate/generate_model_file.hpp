#pragma once
// Writing one semantic-model file from a catalog node: a new file where none
// is, or an existing file trimmed to the columns the catalog still has.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "dbt_utils/models.hpp"
#include "generation/pipeline.hpp"
#include "generation/yaml_model.hpp"
#include "platform/error.hpp"
#include "platform/write_guard.hpp"

namespace kivi_cli::commands::generate {

struct GenerateCounts {
    std::uint32_t processed = 0;
    std::uint32_t created = 0;
    std::uint32_t updated = 0;
    std::uint32_t columns_added = 0;    // the update adds nothing: stays 0
    std::uint32_t columns_updated = 0;  // the update changes nothing: stays 0
    std::uint32_t columns_removed = 0;
};

// Schema and database that generated models leave out when they equal them.
struct ModelDefaults {
    std::optional<std::string> schema;
    std::optional<std::string> database;
};

// The description of a column that has no comment in the catalog.
inline constexpr std::string_view kDescriptionPlaceholder = "{DESCRIPTION_NEEDED}.";

// Writes the semantic models of one run, counting what it does.
class ModelFileWriter {
public:
    // For a node with metadata. Creates the file's folder. When no file is at
    // `path`, writes the node's model there. When one is, removes the
    // dimensions and measures whose columns the catalog no longer has and
    // rewrites it only if something was removed, keeping all else; a dbt
    // property file is left as it is, with the reason, and any other file that
    // cannot be read or is not a semantic model, with a warning. `defaults` are the schema and database the new model leaves
    // out. Fails when the folder or the file cannot be written, which
    // includes a folder to be made, or a file to be written, where the guard
    // refuses it.
    platform::Result<generation::FileOutcome> write(const std::filesystem::path& path,
                                                    const dbt_utils::models::CatalogNode& node,
                                                    const ModelDefaults& defaults, platform::WriteGuard& guard);

    // Counts a SQL file whose node was found with its metadata.
    void count_processed() { ++counts_.processed; }
    const GenerateCounts& counts() const { return counts_; }

private:
    platform::Status ensure_folder(const std::filesystem::path& folder, platform::WriteGuard& guard);
    // The node's name and columns, for updating the file it has.
    struct UpdateSource {
        std::string_view name;
        const dbt_utils::models::ColumnMap& columns;
    };
    platform::Result<generation::FileOutcome> update(const std::filesystem::path& path, std::string_view text,
                                                     const UpdateSource& node);
    platform::Status create(const std::filesystem::path& path, const generation::YamlModel& model);

    GenerateCounts counts_;
    // Folders made or found in this run: thousands of files share a few.
    std::unordered_set<std::string> folders_;
};

}  // namespace kivi_cli::commands::generate
