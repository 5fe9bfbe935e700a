/*
 * Turns semantic-model files into completed models and finds each model's SQL text.
 * parse_model_file reads one file into a one-element list. resolve_model_configurations fills each
 * model's data source, schema and database from the model, then its section, then the top level.
 * load_models runs these two steps in that order and tags a failure with the step it came from.
 * get_sql_content_for_model expects a model that load_models has completed, because its fallback
 * SELECT needs the schema that completion requires.
 */
#include "model_files/loading.hpp"

#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "platform/write_guard.hpp"

namespace kivi_cli::model_files {

namespace fs = std::filesystem;
namespace term = platform::term;
using platform::path_text::display;
using semantic_layer::models::Model;
using utils::config::KiviConfig;
using utils::config::ProjectContext;

namespace {

// The first present value: the model's, the section's, the top level's.
std::optional<std::string> first_present(const std::optional<std::string>& own,
                                         const std::optional<std::string>* in_context,
                                         const std::optional<std::string>& top_level) {
    // Only an absent optional falls through: a value that is present but empty, such as "", is
    // returned as it is.
    if (own) return own;
    // in_context is null when the file was found without a section, so only the model's own value
    // and the top level are consulted.
    if (in_context != nullptr && *in_context) return *in_context;
    return top_level;
}

bool is_existing_directory(const fs::path& path) {
    // The error_code overload gives false instead of throwing when the path is missing or cannot
    // be examined.
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool is_existing_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// A file reached through a symbolic link, itself or a folder on its way from
// the project, that leads out of both the project and the directory the user
// named for it.
bool leads_out_of(const fs::path& project_root, const fs::path& named_dir, const fs::path& file) {
    // The guard is given both the project root and the named directory, so a file that stays
    // within either one passes; a failed check means the file leads out.
    return !platform::WriteGuard(project_root, named_dir).check(file);
}

// Accepts a single path component only. "orders" passes; "", ".", "..", "a/b" and any name holding
// a NUL byte are refused.
bool names_a_file_in_directory(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

platform::Result<std::vector<Model>> parse_model_file(const fs::path& path) {
    // A read failure carries only the reader's outermost message, with no path added.
    auto text = platform::fs::read_text(path);
    if (!text) return platform::fail(text.error().outermost());
    auto model = semantic_layer::models::model_from_yaml(*text);
    if (!model) {
        return platform::fail(
            fmt::format("Failed to parse model file {}: {}", display(path), model.error().outermost()));
    }
    std::vector<Model> models;
    // Wrapping the single model in a list lets callers treat every file as a sequence of models.
    models.push_back(std::move(*model));
    return models;
}

platform::Result<std::vector<Model>> resolve_model_configurations(std::vector<ModelWithContext> models,
                                                                  const KiviConfig& config) {
    std::vector<Model> resolved;
    resolved.reserve(models.size());
    for (auto& [model, context] : models) {
        // Example: a model without data_source_name, in a section with "wh", under a top level
        // with "main", gets "wh".
        model.data_source_name = first_present(model.data_source_name, context ? &context->data_source_name : nullptr,
                                               config.data_source_name);
        model.schema = first_present(model.schema, context ? &context->schema : nullptr, config.schema);
        model.database = first_present(model.database, context ? &context->database : nullptr, config.database);
        // The database may stay empty; only the data source and the schema are required. They are
        // checked in the order data source, schema, name, and the first failure discards every
        // model already resolved.
        if (!model.data_source_name) {
            return platform::fail(fmt::format("模型 '{}': data_source_name 无法解析。", model.name));
        }
        if (!model.schema) return platform::fail(fmt::format("模型 '{}': schema 无法解析。", model.name));
        // This runs after the schema check, so a model that has neither a schema nor a name fails
        // on its schema.
        if (model.name.empty()) return platform::fail("找到一个名称为空的模型。");
        resolved.push_back(std::move(model));
    }
    return resolved;
}

std::expected<std::vector<Model>, LoadFailure> load_models(const SelectedModelFile& file, const KiviConfig& config) {
    // This is checked before anything is read, so nothing behind the link is opened.
    if (file.leads_out) {
        return std::unexpected(LoadFailure{
            LoadStep::read,
            platform::Error(fmt::format("symbolic link '{}' leads out of the project directory", display(file.path)))});
    }
    auto parsed = parse_model_file(file.path);
    if (!parsed) return std::unexpected(LoadFailure{LoadStep::read, std::move(parsed.error())});
    std::vector<ModelWithContext> pairs;
    pairs.reserve(parsed->size());
    // Every model from the file shares the file's section pointer.
    for (Model& model : *parsed) pairs.emplace_back(std::move(model), file.context);
    auto resolved = resolve_model_configurations(std::move(pairs), config);
    if (!resolved) return std::unexpected(LoadFailure{LoadStep::complete, std::move(resolved.error())});
    return std::move(*resolved);
}

platform::Result<std::string> get_sql_content_for_model(const Model& model, const KiviConfig* config,
                                                        const ProjectContext* context, const fs::path& project_root,
                                                        const fs::path& model_file) {
    // The section's list alone when it names any directory; the top level's otherwise.
    const std::vector<std::string>* candidates = nullptr;
    // A section list that is empty falls through to the top level's list. An empty top-level list
    // leaves the loop with nothing to do, which ends in the fallback.
    if (context != nullptr && context->model_paths && !context->model_paths->empty()) {
        candidates = &*context->model_paths;
    } else if (config != nullptr && config->model_paths) {
        candidates = &*config->model_paths;
    }

    // The name comes from a model file; only a plain file name may pick the SQL file, so a
    // name such as "../../secret" cannot make deploy read and upload a file elsewhere.
    if (candidates != nullptr && names_a_file_in_directory(model.name)) {
        for (const std::string& candidate : *candidates) {
            // configured_path resolves the entry against project_root; directories that are
            // missing are skipped rather than treated as errors.
            const fs::path dir = utils::config::configured_path(project_root, candidate);
            if (!is_existing_directory(dir)) continue;
            const fs::path sql_file = dir / (model.name + ".sql");
            if (!is_existing_file(sql_file)) continue;
            // The directory being searched is the named directory, so a link that stays inside it
            // or inside the project is read.
            if (leads_out_of(project_root, dir, sql_file)) {
                // Counted as not found: a clone's link must not send a file from elsewhere to the service.
                term::print_line(fmt::format("   {} 模型 '{}' 的 SQL 文件 {} 是指向项目目录之外的符号链接, 未读取。",
                                             term::out("⚠️", term::yellow), term::out(model.name, term::yellow),
                                             term::out(display(sql_file), term::dim)));
                continue;
            }
            term::print_line(fmt::format("   {} 找到模型 '{}' 的 SQL 文件: {}", term::out("➡️", term::dim),
                                         term::out(model.name, term::magenta),
                                         term::out(display(sql_file), term::dim)));
            auto text = platform::fs::read_text(sql_file);
            // Once a file has been found, failing to read it is an error, not a reason to use the
            // fallback.
            if (!text) {
                return platform::fail(fmt::format("在 {} 找到模型 '{}' 的 SQL 文件，但无法读取它: {}",
                                                  display(sql_file), model.name, text.error().outermost()));
            }
            return std::move(*text);
        }
    }

    // This is reached when there are no candidate lists, when the name is not a plain file name,
    // or when no directory holds a usable "{name}.sql".
    term::print_line(fmt::format("   {} 未找到模型 '{}' 的 SQL 文件 (搜索相对于 '{}'). 定义模型的文件: {}. {}",
                                 term::out("⚠️", term::yellow), term::out(model.name, term::yellow),
                                 term::out(display(project_root), term::dim), term::out(display(model_file), term::dim),
                                 term::out("生成默认 SQL.", term::yellow)));
    // Only completed models reach this point, and completion guarantees a schema.
    if (!model.schema) return platform::fail("schema 应该由 resolve_model_configurations 解析");
    // Example: database "db", schema "sales" and name "orders" give "SELECT * FROM
    // db.sales.orders"; without a database the result is "SELECT * FROM sales.orders".
    const std::string prefix = model.database ? *model.database + "." : "";
    return fmt::format("SELECT * FROM {}{}.{}", prefix, *model.schema, model.name);
}

}  // namespace kivi_cli::model_files
