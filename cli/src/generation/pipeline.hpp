#pragma once
// The one flow of generation that init's generator and `kivi generate`
// share: load dbt's catalog, collect the SQL model files with the project
// context each belongs to, make the places the models go, then per file find
// its catalog node, place its semantic-model file and write it; list kivi's
// files among dbt's models in .dbtignore; end with a summary. Each generator
// configures what truly differs (Generator): its questions and messages, its
// catalog matching, how it writes a file (init only creates, generate creates
// or trims) and whether a failed write ends the run (generate) or is one of
// the problems it lists at the end (init). .dbtignore ends each run listing
// every semantic model the run met among dbt's models, and no property file.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbt_utils/models.hpp"
#include "generation/catalog_loading.hpp"
#include "generation/model_sql_files.hpp"
#include "platform/error.hpp"
#include "platform/write_guard.hpp"
#include "utils/config.hpp"

namespace kivi_cli::generation {

// How a generator words the steps the flow takes for it.
struct PipelineTexts {
    CatalogLoadMessages catalog;
    std::string_view no_models;                         // yellow: the catalog holds no model
    std::string_view no_sql_files;                      // yellow: no SQL model file to work on
    std::string (*found_sql_files)(std::size_t count);  // dim
    // Headings (an empty line, then the text dimmed) before the places are
    // told and before the files are worked on; none when empty.
    std::string_view places_heading;
    std::string_view files_heading;
};

// What a run did with the semantic-model file of one SQL model.
enum class FileOutcome {
    created,        // written where nothing was
    updated,        // a semantic model rewritten
    kept,           // a semantic model left as it was
    left_alone,     // a file that could not be read as a semantic model, left as it was
    property_file,  // a dbt property file holding the model's place, left as it was
    not_written,    // a failure the generator told and counts among its problems
};

// Why a model has no semantic-model file where a dbt property file holds its
// place, as both generators tell it.
std::string property_file_holds_place(std::string_view model_name);

// What a generator does its own way.
class Generator {
public:
    Generator() = default;
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;
    virtual ~Generator() = default;

    // Refreshes dbt's catalog as the generator does; an error ends the run.
    virtual platform::Status refresh_catalog(const std::filesystem::path& project_dir) = 0;
    // Answers a catalog that is missing or cannot be used, `message` saying
    // which: an error fails the run, success ends it with nothing done.
    virtual platform::Status without_catalog(const std::string& message) = 0;
    // Learns the models of the catalog, which outlives the run; false when it holds none.
    virtual bool index_catalog(const dbt_utils::models::DbtCatalog& catalog) = 0;
    // The SQL model files to work on, in the order to work on them.
    virtual std::vector<SqlFile> sql_files(const std::filesystem::path& project_dir,
                                           const std::vector<utils::config::ProjectContext>& contexts) = 0;
    // dbt's model-paths, asked for once the places are made.
    virtual std::vector<std::string> dbt_model_paths(const std::filesystem::path& project_dir) = 0;
    // Tells where models go and makes the folder, for one distinct place
    // (none: beside their SQL files). An error ends the run.
    virtual platform::Status prepare_place(const std::filesystem::path& project_dir,
                                           const std::optional<std::filesystem::path>& base) = 0;
    // The catalog node, with its metadata, of the SQL file; null after
    // telling why there is none.
    virtual const dbt_utils::models::CatalogNode* node_for(const SqlFile& file,
                                                           const utils::config::ProjectContext& context) = 0;
    // Writes the node's model at `target`, only where `guard` allows. An
    // error ends the run.
    virtual platform::Result<FileOutcome> write(const std::filesystem::path& target,
                                                const dbt_utils::models::CatalogNode& node,
                                                const utils::config::ProjectContext& context,
                                                platform::WriteGuard& guard) = 0;
    virtual void print_summary() const = 0;
};

struct GenerationRun {
    std::filesystem::path project_dir;
    std::vector<utils::config::ProjectContext> contexts;  // as generation_contexts gives them
    // The folder every model goes to in place of its context's place, when
    // given; an empty one writes every model beside its SQL file.
    std::optional<std::string> place_override;
};

// Runs the flow. Finding nothing to do ends with success after a message; a
// missing or unusable catalog ends as the generator's without_catalog says.
platform::Status run_generation(const GenerationRun& run, const PipelineTexts& texts, Generator& generator);

}  // namespace kivi_cli::generation
