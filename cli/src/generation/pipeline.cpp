/*
 * Drives one generation run from dbt's catalog to .dbtignore, with the Generator supplying each
 * step that differs between generators. run_generation refreshes and indexes the catalog, collects
 * the SQL files, and gives each context a place with places_of. prepare_places then announces and
 * makes each distinct place that at least one file uses. FileLoop serves the files in the order
 * given, finding each one's node, target path and write guard, and records every outcome in `met`.
 * record writes .dbtignore after the last file and also before a failure is returned.
 */
#include "generation/pipeline.hpp"

#include <algorithm>
#include <deque>
#include <utility>

#include "generation/dbtignore.hpp"
#include "generation/model_file_place.hpp"
#include "generation/project_contexts.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"

namespace kivi_cli::generation {

namespace stdfs = std::filesystem;
namespace term = platform::term;
using Place = std::optional<stdfs::path>;

namespace {

void print_heading(std::string_view text) {
    if (text.empty()) return;
    term::print_line("");
    term::print_line(term::out(text, term::dim));
}

// The place of each context's models (by its index).
std::vector<Place> places_of(const GenerationRun& run) {
    std::vector<Place> places;
    places.reserve(run.contexts.size());
    for (const utils::config::ProjectContext& context : run.contexts) {
        // There are three cases. With no override, each context uses its own place. An empty
        // override gives no place, so models go beside their SQL files. Any other override gives
        // every context the same folder.
        if (!run.place_override) {
            places.push_back(context_place(context, run.project_dir));
        } else if (run.place_override->empty()) {
            places.emplace_back();
        } else {
            places.emplace_back(run.project_dir / *run.place_override);  // an absolute one stands for itself
        }
    }
    return places;
}

// Tells and makes each distinct place that some file goes to, in the order of the contexts.
platform::Status prepare_places(const GenerationRun& run, const std::vector<Place>& places,
                                const std::vector<SqlFile>& files, Generator& generator) {
    // file.context indexes places, and places has one entry per context, so this marks the
    // contexts that own at least one file.
    std::vector<bool> serving(places.size(), false);
    for (const SqlFile& file : files) serving[file.context] = true;
    std::vector<Place> told;
    for (std::size_t i = 0; i < places.size(); ++i) {
        // Contexts without files are skipped, and so are places already told. If two contexts
        // share a folder, or both have none, prepare_place runs once, at the first of their
        // indices.
        if (!serving[i] || std::ranges::find(told, places[i]) != told.end()) continue;
        told.push_back(places[i]);
        // The first failure ends the loop, and the remaining places are never made.
        if (auto prepared = generator.prepare_place(run.project_dir, places[i]); !prepared) return prepared;
    }
    return {};
}

// One write guard per place: a folder the user named outside the project may be written.
class Guards {
public:
    explicit Guards(stdfs::path project_dir) : project_dir_(std::move(project_dir)) {}

    // The guard is found by a linear search and made on first use. std::nullopt counts as a place
    // of its own and gets its own guard.
    platform::WriteGuard& at(const Place& place) {
        const auto found = std::ranges::find(guards_, place, &std::pair<Place, platform::WriteGuard>::first);
        if (found != guards_.end()) return found->second;
        return guards_.emplace_back(place, platform::WriteGuard(project_dir_, place)).second;
    }

private:
    stdfs::path project_dir_;
    std::deque<std::pair<Place, platform::WriteGuard>> guards_;  // a new one leaves the others where they are
};

// Notes what the run found at a model's place, for .dbtignore.
void note(DbtignoreFiles& files, const stdfs::path& file, FileOutcome outcome) {
    // updated joins kept, so DbtignoreFiles tells only created files apart from those already
    // there. left_alone and not_written leave no entry.
    switch (outcome) {
        case FileOutcome::created: files.created.push_back(file); break;
        case FileOutcome::updated:
        case FileOutcome::kept: files.kept.push_back(file); break;
        case FileOutcome::property_file: files.property_files.push_back(file); break;
        case FileOutcome::left_alone:
        case FileOutcome::not_written: break;
    }
}

// Bundles the run's state for the loop. The reference members point at run_generation's locals,
// which outlive the loop. The loop also gathers its guards and the files it has met.
struct FileLoop {
    const GenerationRun& run;
    const std::vector<Place>& places;
    const std::vector<std::string>& dbt_model_paths;
    Generator& generator;
    Guards guards;
    DbtignoreFiles met;

    platform::Status serve(const SqlFile& file) {
        const utils::config::ProjectContext& context = run.contexts[file.context];
        const dbt_utils::models::CatalogNode* node = generator.node_for(file, context);
        // A null node means the generator has already told why. The file is skipped and the run
        // goes on.
        if (node == nullptr) return {};
        const Place& place = places[file.context];
        const stdfs::path target = semantic_model_path(file.path, place, run.project_dir, dbt_model_paths);
        auto outcome = generator.write(target, *node, context, guards.at(place));
        // A failed write stops the run at this file, and `met` then holds only the files written
        // before it.
        if (!outcome) return platform::fail(std::move(outcome.error()));
        note(met, target, *outcome);
        return {};
    }

    platform::Status record() const { return keep_dbtignore(run.project_dir, met, dbt_model_paths); }
};

}  // namespace

std::string property_file_holds_place(std::string_view model_name) {
    return "dbt 属性文件占据了模型 '" + std::string(model_name) +
           "' 的位置, 未生成语义模型. 在 kiv.yml 中设置单独的语义模型目录 (semantic_model_paths) 可为它提供位置.";
}

platform::Status run_generation(const GenerationRun& run, const PipelineTexts& texts, Generator& generator) {
    // The catalog is refreshed before target/catalog.json is read. The generator alone decides
    // whether a catalog that is missing or unusable fails the run.
    if (auto refreshed = generator.refresh_catalog(run.project_dir); !refreshed) return refreshed;
    const auto catalog = load_catalog(run.project_dir / "target" / "catalog.json", texts.catalog);
    if (!catalog) return generator.without_catalog(catalog.error().outermost());
    // An empty catalog ends the run with success after a yellow note.
    if (!generator.index_catalog(*catalog)) {
        term::print_line(term::out(texts.no_models, term::yellow));
        return {};
    }

    const std::vector<SqlFile> files = generator.sql_files(run.project_dir, run.contexts);
    if (files.empty()) {
        term::print_line(term::out(texts.no_sql_files, term::yellow));
        return {};
    }
    term::print_line(term::out(texts.found_sql_files(files.size()), term::dim));

    print_heading(texts.places_heading);
    const std::vector<Place> places = places_of(run);
    if (auto prepared = prepare_places(run, places, files, generator); !prepared) return prepared;
    // dbt's model paths are asked for only after the places are made, as the Generator contract
    // requires.
    const std::vector<std::string> dbt_model_paths = generator.dbt_model_paths(run.project_dir);

    // A line for each of thousands of files: written in blocks, not one by one.
    const term::OutputBatch batch;
    // The batch is declared above, so it covers every return below it, including the early
    // failure.
    print_heading(texts.files_heading);
    FileLoop loop{run, places, dbt_model_paths, generator, Guards(run.project_dir), {}};
    for (const SqlFile& file : files) {
        if (auto served = loop.serve(file); !served) {
            // The files made before the failure are kivi's all the same.
            if (auto recorded = loop.record(); !recorded) {
                // A failure to record is only printed, so the write's error stays the one
                // returned.
                term::eprint_line(term::err(recorded.error().outermost(), term::red));
            }
            return served;
        }
    }
    // The summary is printed only once .dbtignore is written.
    if (auto recorded = loop.record(); !recorded) return recorded;
    generator.print_summary();
    return {};
}

}  // namespace kivi_cli::generation
