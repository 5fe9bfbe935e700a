/*
 * Runs `kivi generate` in the current directory: after checking for kiv.yml it hands a
 * GenerateModels to the generation pipeline, which calls it through its overridden hooks. Those
 * hooks ask before refreshing dbt's catalog, index the catalog's nodes, collect the SQL files,
 * announce and create each output folder, find each file's catalog node and write through a
 * ModelFileWriter, whose counts make the closing summary. The model paths read while collecting
 * SQL files are kept in the generator and reused when matching files to nodes, so file collection
 * must come before node lookup.
 */
#include "commands/generate/generate.hpp"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "commands/generate/generate_model_file.hpp"
#include "dbt_utils/dbt_docs.hpp"
#include "dbt_utils/dbt_project_file.hpp"
#include "generation/catalog_loading.hpp"
#include "generation/catalog_match.hpp"
#include "generation/model_sql_files.hpp"
#include "generation/pipeline.hpp"
#include "generation/project_contexts.hpp"
#include "platform/error.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/prompt.hpp"
#include "platform/term/style.hpp"
#include "platform/utf8.hpp"
#include "platform/write_guard.hpp"
#include "utils/config.hpp"

namespace kivi_cli::commands::generate {

namespace stdfs = std::filesystem;
namespace term = platform::term;
using generation::CatalogLoadMessages;
using platform::path_text::display;
using utils::config::KiviConfig;
using utils::config::ProjectContext;

namespace {

// An empty line, then the text dimmed, separates the stages of the run.
void heading(std::string_view text) {
    term::print_line("");
    term::print_line(term::out(text, term::dim));
}

// Asks whether to refresh the catalog and runs dbt when told to. A failed
// run is only a warning: the catalog on disk is used.
platform::Status refresh_catalog_if_asked(const stdfs::path& project_dir) {
    // The prompt defaults to yes; an error from the prompt itself fails the command, while a plain
    // no keeps the catalog on disk.
    auto run_dbt = term::confirm("运行 'dbt docs generate' 刷新 dbt 目录 (catalog.json)?", true);
    if (!run_dbt) return platform::fail(std::move(run_dbt.error()));
    if (!*run_dbt) {
        term::print_line(term::out("ℹ️ 跳过 'dbt docs generate'。使用现有目录。", term::dim));
        return {};
    }
    // Whatever dbt reports is shown in yellow, and the function still returns success.
    if (auto ran = dbt_utils::run_dbt_docs_generate(project_dir); !ran) {
        term::eprint_line(term::err(
            "⚠️ 'dbt docs generate' 错误。继续使用现有目录。错误: " + ran.error().outermost(),
            term::yellow));
    }
    return {};
}

// Texts for a catalog that is missing or cannot be loaded, filled in with the path or the error.
constexpr CatalogLoadMessages kCatalogMessages{
    .missing = [](const std::string& path) { return "❌ catalog.json 未在 " + path + " 中找到。无法生成/更新模型。"; },
    .unusable =
        [](const std::string& error) { return "❌ 加载/解析 catalog.json 错误: " + error + ". 无法生成/更新。"; },
};

// Tells where the models of a place go and makes its folder.
platform::Status tell_and_make_place(const stdfs::path& project_dir, const std::optional<stdfs::path>& base) {
    // Without a base folder nothing is checked or made here: each model goes beside its SQL file.
    if (!base) {
        term::print_line(term::out("ℹ️ 语义模型输出设置为与 SQL 文件并行。", term::dim));
        return {};
    }
    term::print_line(term::out("➡️ 语义模型输出基础目录: " + display(*base), term::cyan));
    // The write guard checks the folder before anything is created, so a folder the check refuses
    // is never made.
    if (auto place = platform::WriteGuard(project_dir, base).check(*base); !place) {
        std::string message =
            "Failed to create semantic models output dir: " + display(*base) + ": " + place.error().outermost();
        return platform::fail(std::move(place.error()).context(std::move(message)));
    }
    if (auto made = platform::fs::create_dir_all(*base); !made) {
        return platform::fail(
            std::move(made.error()).context("Failed to create semantic models output dir: " + display(*base)));
    }
    return {};
}

void print_counts(const GenerateCounts& counts) {
    term::print_line("");
    term::print_line(term::out("📊 语义模型生成/更新总结:", term::bold_green));
    const std::string rule = "  " + std::string(50, '-');
    term::print_line(rule);
    const struct {
        std::string_view label;
        std::uint32_t value;
        term::Style style;
    } lines[] = {
        {"  SQL 模型处理与目录条目: ", counts.processed, term::cyan},
        {"  新语义模型生成        : ", counts.created, term::green},
        {"  现有语义模型更新     : ", counts.updated, term::cyan},
        {"  添加到现有模型的列   : ", counts.columns_added, term::green},
        {"  更新现有模型的列     : ", counts.columns_updated, term::cyan},
        {"  从现有模型中删除的列: ", counts.columns_removed, term::red},
    };
    for (const auto& line : lines) {
        term::print_line(std::string(line.label) + term::out(std::to_string(line.value), line.style));
    }
    term::print_line(rule);
    // Counts of added, updated or removed columns do not matter here: when processed, created and
    // updated are all zero, the yellow nothing-done line is printed.
    if (counts.processed != 0 || counts.created != 0 || counts.updated != 0) {
        term::print_line("🎉 语义模型生成/更新完成。");
    } else {
        term::print_line(term::out("ℹ️ 没有生成或更新任何模型。", term::yellow));
    }
}

// The catalog entry with the metadata of one SQL model file, or none, after a line on why not.
const dbt_utils::models::CatalogNode* catalog_node_of(const stdfs::path& sql_file,
                                                      const generation::CatalogLookup& lookup,
                                                      const std::string& project_name, const stdfs::path& project_dir,
                                                      const std::vector<std::string>& model_paths) {
    const std::string file = display(sql_file);
    // A path without a file name, or with an empty stem, cannot name a model and is skipped before
    // any lookup.
    const std::string stem = sql_file.has_filename() ? display(sql_file.stem()) : "";
    if (stem.empty()) {
        term::eprint_line(term::err("⚠️ 警告: 无法从文件 " + file + " 获取模型名称。跳过。", term::yellow));
        return nullptr;
    }
    // With model path models, the file models/staging/orders.sql gives the components staging,
    // orders, which are then tried as keys against the lookup.
    const std::vector<std::string> components =
        generation::extract_sql_file_path_components(sql_file, project_dir, model_paths);
    const auto* node = generation::find_matching_catalog_node(lookup, project_name, components, stem);
    // The tried components are listed so the user can see why no key matched.
    if (node == nullptr) {
        std::string message = "ℹ️ 信息: SQL 模型文件 '" + file;
        message += "' 找到，但目录中没有对应的条目。跳过。\n尝试查找的组件: ";
        message += platform::quoted::list(components);
        term::eprint_line(term::err(message, term::dim));
        return nullptr;
    }
    // A node found without table metadata is reported separately, since writing a model needs that
    // metadata.
    if (!node->metadata) {
        term::eprint_line(term::err(
            "⚠️ 警告: 目录中缺少 '" + stem + "' (文件: " + file + ") 的元数据。跳过。", term::yellow));
        return nullptr;
    }
    return node;
}

// Texts the pipeline prints at its stages; the file count is filled in at run time.
constexpr generation::PipelineTexts kTexts{
    .catalog = kCatalogMessages,
    .no_models = "ℹ️ 目录中没有模型。无需生成/更新。",
    .no_sql_files = "ℹ️ 没有找到要处理的 SQL 模型文件。",
    .found_sql_files =
        [](std::size_t count) { return "✅ 找到 " + std::to_string(count) + " 个 SQL 模型文件用于潜在的生成/更新。"; },
    .places_heading = "⚙️ 确定语义模型输出的基础目录...",
    .files_heading = "✨ 处理 SQL 文件并生成/更新 YamlModels...",
};

// generate's way: asks before refreshing the catalog, matches files by their
// paths, creates new files and trims existing ones, and stops at the first
// file it cannot write.
class GenerateModels final : public generation::Generator {
public:
    GenerateModels(stdfs::path project_dir, std::optional<std::string> path_arg)
        : project_dir_(std::move(project_dir)), path_arg_(std::move(path_arg)) {}

    platform::Status refresh_catalog(const stdfs::path& project_dir) override {
        return refresh_catalog_if_asked(project_dir);
    }

    // Generating was all the command was asked to do. The red line is the
    // error's message, so main prints it, once, as it would be printed here.
    platform::Status without_catalog(const std::string& message) override {
        return platform::fail(term::err(message, term::red));
    }

    bool index_catalog(const dbt_utils::models::DbtCatalog& catalog) override {
        // Any earlier lookup is replaced; an empty one answers false, meaning no node gave a key.
        lookup_ = generation::build_catalog_lookup(catalog.nodes);
        return !lookup_.empty();
    }

    std::vector<generation::SqlFile> sql_files(const stdfs::path& project_dir,
                                               const std::vector<ProjectContext>& contexts) override {
        heading("⚙️ 确定要处理的 SQL 文件...");
        // The model paths are read here, once, and kept for dbt_model_paths and node_for, so this
        // hook has to run before either of them.
        model_paths_ = dbt_utils::dbt_model_paths(project_dir);
        // The path argument is moved into the sources, so only the first call sees it.
        return generation::sql_files_for_generate(generation::SqlFileSources{
            .project_dir = project_dir,
            .path_arg = std::move(path_arg_),
            .contexts = contexts,
            .dbt_model_paths = model_paths_,
        });
    }

    // Read once, before the SQL files were collected.
    std::vector<std::string> dbt_model_paths(const stdfs::path&) override { return model_paths_; }

    platform::Status prepare_place(const stdfs::path& project_dir, const std::optional<stdfs::path>& base) override {
        return tell_and_make_place(project_dir, base);
    }

    const dbt_utils::models::CatalogNode* node_for(const generation::SqlFile& file,
                                                   const ProjectContext& context) override {
        // A context without a name is matched as project default.
        const std::string project_name = context.name ? *context.name : "default";
        return catalog_node_of(file.path, lookup_, project_name, project_dir_, model_paths_);
    }

    platform::Result<generation::FileOutcome> write(const stdfs::path& target,
                                                    const dbt_utils::models::CatalogNode& node,
                                                    const ProjectContext& context,
                                                    platform::WriteGuard& guard) override {
        // Processed is counted before writing, so it also counts files that end up kept, left
        // alone or failing.
        writer_.count_processed();
        return writer_.write(target, node, ModelDefaults{context.schema, context.database}, guard);
    }

    // The summary shows the writer's counts as they stand when the pipeline asks for it.
    void print_summary() const override { print_counts(writer_.counts()); }

private:
    // Passed as the project directory when the path components of every SQL file are built.
    stdfs::path project_dir_;
    std::optional<std::string> path_arg_;
    // Filled by index_catalog and read by node_for.
    generation::CatalogLookup lookup_;
    // Filled by sql_files; empty until then.
    std::vector<std::string> model_paths_;
    // Keeps the created, updated and column counts across all files of the run.
    ModelFileWriter writer_;
};

}  // namespace

platform::Status generate_semantic_models_command(std::optional<std::string> path,
                                                  const std::optional<std::string>& target_semantic_file) {
    term::print_line(term::out("🚀 开始语义模型生成/更新...", term::bold_blue));

    std::error_code ec;
    // The current directory is taken as the project directory; if it cannot be read, the command
    // fails right after the opening line.
    const stdfs::path project_dir = stdfs::current_path(ec);
    if (ec) return platform::fail(platform::os_error(ec.value()).context("Failed to get current directory"));

    // A load error fails the command as it is; a missing kiv.yml fails it with a hint to run init.
    auto loaded = KiviConfig::load_from_dir(project_dir);
    if (!loaded) return platform::fail(std::move(loaded.error()));
    const std::optional<KiviConfig>& found = *loaded;
    if (!found) return platform::fail("❌ kiv.yml 未在 " + display(project_dir) + " 中找到。请先运行 'kiv init'。");

    heading("🔍 加载 dbt 目录...");
    GenerateModels generator(project_dir, std::move(path));
    // The run covers every project context of kiv.yml; target_semantic_file, when given, overrides
    // each context's output place.
    return generation::run_generation(
        generation::GenerationRun{
            .project_dir = project_dir,
            .contexts = generation::generation_contexts(*found),
            .place_override = target_semantic_file,
        },
        kTexts, generator);
}

}  // namespace kivi_cli::commands::generate
