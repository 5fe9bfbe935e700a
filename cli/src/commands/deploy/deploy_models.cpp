/*
 * Turns the model files chosen by select_model_files into deploy requests, printing deploy's
 * progress lines along the way. DeploySelection receives the selection's events. Files from a
 * kiv.yml project section go through process_project_file with that config. Fallback and scope
 * files go through take_up_individual_files, which completes them from kiv.yml or from an empty
 * config. Each completed model whose SQL is found adds one request and one mapping to the shared
 * Run. Each file or model that fails adds a DeployFailure instead and does not stop the rest.
 * take_up_models drives the whole pass and relies on run.config having been loaded before it is
 * called.
 */
#include "commands/deploy/deploy_models.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "commands/deploy/deploy_request.hpp"
#include "model_files/exclusion.hpp"
#include "model_files/loading.hpp"
#include "model_files/project_selection.hpp"
#include "platform/error.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "platform/utf8.hpp"
#include "utils/config.hpp"

namespace kivi_cli::commands::deploy::deploy {

namespace fs = std::filesystem;
namespace term = platform::term;
using model_files::ExclusionManager;
using model_files::SearchDepth;
using model_files::SelectedModelFile;
using platform::path_text::display;
using semantic_layer::models::Model;
using utils::config::EffectivePath;
using utils::config::KiviConfig;
using utils::config::ModelPlace;
using utils::config::ProjectContext;

namespace {

// The file's path relative to the project root, or the whole path when it lies elsewhere.
std::string file_label(const fs::path& file, const fs::path& root) {
    // strip_prefix gives nothing when the file is not under the root, and then the full native
    // path is shown instead.
    const auto relative = platform::path_text::strip_prefix(file.native(), root.native());
    return platform::utf8::lossy(relative ? *relative : file.native());
}

// Only the last path component is kept; project-section mappings use this as their file.
std::string file_name(const fs::path& file) { return platform::utf8::lossy(file.filename().native()); }

// Adds the request and its mapping for a completed model whose SQL was found.
void add_request(Run& run, const Model& model, std::string sql, std::string mapping_file) {
    // The request and its mapping are pushed together, so mapping i always describes request i;
    // upload's failure path and the matching of verdicts both read the mappings in request order.
    run.requests.add(to_deploy_request(model, std::move(sql)));
    run.mappings.push_back(ModelMapping{std::move(mapping_file), model.name});
}

// One file of a project section's semantic-model directory.
void process_project_file(Run& run, const KiviConfig& config, const SelectedModelFile& selected,
                          std::string_view label) {
    // Reads one file of a project section. A load failure fails the whole file, while an SQL
    // failure fails only that model and the loop moves on to the next one.
    const fs::path file(selected.path);
    DeployProgress& progress = run.progress;
    const std::string name_of_file = file_name(file);
    const std::string label_of_file = file_label(file, run.root);
    progress.current_file = label_of_file;
    progress.status = fmt::format("解析项目 '{}' 中的模型 '{}'...", term::out(label, term::cyan), name_of_file);
    progress.log_progress();

    auto resolved = model_files::load_models(selected, config);
    if (!resolved) {
        const std::string error = resolved.error().error.outermost();
        // The failure's model field tells which step failed: parse_failed for reading the file,
        // config_resolution_failed for any later step.
        if (resolved.error().step == model_files::LoadStep::read) {
            progress.log_error(fmt::format("解析模型文件 '{}' 时出错: {}", display(file), error));
            run.result.failures.push_back(DeployFailure{label_of_file, "parse_failed", {error}});
        } else {
            progress.log_error(fmt::format("配置解析失败: '{}': {}", display(file), error));
            run.result.failures.push_back(DeployFailure{label_of_file, "config_resolution_failed", {error}});
        }
        return;
    }

    for (const Model& model : *resolved) {
        // Here current counts models, while place_files adds to total per file.
        ++progress.current;
        progress.current_file = fmt::format("{} (from {} in project '{}')", term::out(model.name, term::magenta),
                                            name_of_file, term::out(label, term::cyan));
        progress.status = fmt::format("解析模型 '{}' 的 SQL...", term::out(model.name, term::magenta));
        progress.log_progress();

        // SQL is looked up with the section's config and the file's own context, relative to the
        // run root.
        auto sql = model_files::get_sql_content_for_model(model, &config, selected.context, run.root, file);
        if (!sql) {
            const std::string error = sql.error().outermost();
            progress.log_error(
                fmt::format("获取模型 '{}' 的 SQL 时出错: {}", term::err(model.name, term::magenta), error));
            run.result.failures.push_back(DeployFailure{progress.current_file, model.name, {error}});
            continue;
        }
        // Project-section mappings record the bare file name, whereas individual files record the
        // path relative to the root.
        add_request(run, model, std::move(*sql), name_of_file);
        term::print_line(fmt::format("   {} 模型 '{}' 准备部署.", term::out("👍", term::green),
                                     term::out(model.name, term::magenta)));
    }
}

// Reads one fallback or scoped file, counting progress once per file. The failure's model field
// reads "unknown" for a read failure and "multiple" for a completion failure, because no single
// model can be named.
void process_individual_file(Run& run, const SelectedModelFile& file, const KiviConfig& settings) {
    const fs::path path(file.path);
    DeployProgress& progress = run.progress;
    ++progress.current;
    const std::string label = file_label(path, run.root);
    progress.current_file = label;
    progress.status = "解析单个模型文件...";
    progress.log_progress();

    auto resolved = model_files::load_models(file, settings);
    if (!resolved) {
        const std::string error = resolved.error().error.outermost();
        if (resolved.error().step == model_files::LoadStep::read) {
            progress.log_error(fmt::format("解析模型文件失败: {}", error));
            run.result.failures.push_back(DeployFailure{label, "unknown", {error}});
        } else {
            progress.log_error(fmt::format("配置解析失败: {}", error));
            run.result.failures.push_back(DeployFailure{label, "multiple", {error}});
        }
        return;
    }
    for (const Model& model : *resolved) {
        // Models are completed from settings, which may be the empty config, but the SQL lookup is
        // given a null config when no kiv.yml was loaded.
        auto sql = model_files::get_sql_content_for_model(model, run.config ? &*run.config : nullptr, file.context,
                                                          run.root, path);
        if (!sql) {
            const std::string error = sql.error().outermost();
            progress.log_error(fmt::format("获取模型 {} 的 SQL 失败: {}", term::err(model.name, term::magenta), error));
            run.result.failures.push_back(DeployFailure{label, model.name, {error}});
            continue;
        }
        add_request(run, model, std::move(*sql), label);
        term::print_line(fmt::format("   {} 模型 '{}' 从单个文件准备就绪。", term::out("👍", term::green),
                                     term::out(model.name, term::magenta)));
    }
}

// Processes the files taken up one by one, as individual files.
void take_up_individual_files(Run& run, const std::vector<SelectedModelFile>& selected) {
    term::print_after_empty_line(fmt::format("Found {} individual model .yml files to process.",
                                             term::out(std::to_string(selected.size()), term::cyan)));
    // The individual pass restarts the counter at zero for its own files and replaces any total
    // built up by place_files.
    run.progress.total = selected.size();
    run.progress.current = 0;
    // Without a project file, models are completed from nothing but themselves.
    const KiviConfig empty_config;
    const KiviConfig& settings = run.config ? *run.config : empty_config;
    for (const SelectedModelFile& file : selected) process_individual_file(run, file, settings);
}

// The label of a place's section in deploy's words.
std::string section_label(const ProjectContext* section) {
    // A place with no section is shown under the global/default label.
    return std::string(section != nullptr ? section->display_name() : std::string_view("全局/默认"));
}

// Words the selection of model files in deploy's terms, taking up each file as it comes.
class DeploySelection final : public model_files::SelectionListener {
public:
    // Connects the selection's events to the run: it prints each event, records failures, and
    // processes files as they are delivered.
    explicit DeploySelection(Run& run) : run_(run) {}

    // True when the files came from the places alone.
    bool from_places_alone() const { return !individual_; }

    // Each call discards the previous rules and builds new ones, from kiv.yml when it is loaded
    // and from defaults otherwise; the returned reference stays valid until the next call.
    const ExclusionManager& exclusion_rules() override {
        // Built, and announced, anew for each search.
        rules_.reset();
        return run_.config ? rules_.emplace(*run_.config) : rules_.emplace();
    }

    void place_starts(const ModelPlace& place) override {
        term::print_after_empty_line(term::out(
            fmt::format("🔍 扫描语义模型目录用于项目 '{}': {}", term::out(section_label(place.context), term::cyan),
                        term::out(place.entry, term::cyan)),
            term::dim));
    }
    void place_not_a_directory(const ModelPlace& place) override {
        const std::string label = section_label(place.context);
        const std::string dir = display(place.path);
        const std::string message = fmt::format("指定的语义模型路径不是目录或不存在于项目 '{}': {}", label, dir);
        term::eprint_line(fmt::format("❌ {}", term::err(message, term::red)));
        // The failure's model field carries the section label, for example
        // project_sales_dir_not_found for a section labelled sales.
        run_.result.failures.push_back(DeployFailure{dir, fmt::format("project_{}_dir_not_found", label), {message}});
    }
    void place_search_failed(const ModelPlace& place, const platform::Error& error) override {
        const std::string label = section_label(place.context);
        const std::string dir = display(place.path);
        run_.progress.log_error(fmt::format("扫描目录 '{}' 为项目 '{}' 失败: {}", dir, label, error.outermost()));
        run_.result.failures.push_back(
            DeployFailure{dir, fmt::format("project_{}_scan_failed", label), {error.outermost()}});
    }
    void place_empty(const ModelPlace& place) override {
        term::print_line(
            fmt::format("ℹ️  在目录中没有找到 .yml 文件: {}", term::out(display(place.path), term::dim)));
    }
    void place_files(const ModelPlace& place, std::vector<SelectedModelFile> files) override {
        // Without a loaded config these files are dropped unprocessed.
        if (!run_.config) return;  // places come from kiv.yml alone
        const KiviConfig& config = *run_.config;
        const std::string label = section_label(place.context);
        // total grows place by place, so the progress counter covers every place searched so far.
        run_.progress.total += files.size();
        for (const SelectedModelFile& file : files) process_project_file(run_, config, file, label);
    }

    void fallback_starts(model_files::FallbackReason reason) override {
        // Any fallback marks the run as individual, even one that then finds no files, and this
        // suppresses the note at the end of take_up_models.
        individual_ = true;
        using model_files::FallbackReason;
        if (reason == FallbackReason::no_project_file) {
            term::print_line(
                "ℹ️  没有 kiv.yml 加载。现在尝试扫描当前/目标目录以查找单个 .yml 文件。");
        } else if (reason == FallbackReason::no_semantic_places) {
            term::print_line(
                "ℹ️  在 kiv.yml 中没有找到特定的 semantic_model_paths 或从项目中处理。现在尝试基于 model_paths "
                "配置扫描单个 .yml 文件。");
        } else {
            term::print_line(
                "⚠️  在 kiv.yml 项目中指定了语义模型路径，但可能没有生成模型或目录为空/不可访问。现在尝试基于更广泛的 "
                "model_paths 配置扫描单个 .yml 文件。");
        }
    }
    void fallback_paths(model_files::FallbackReason /*reason*/, const std::vector<EffectivePath>& paths) override {
        // The header line is printed only when there is at least one path to list beneath it.
        if (!paths.empty())
            term::print_after_empty_line(
                term::out("ℹ️  使用有效的模型路径进行单个 .yml 扫描:", term::dim));
    }
    void fallback_path(const EffectivePath& path) override {
        const std::string_view label = path.context != nullptr ? path.context->display_name() : "全局/默认";
        term::print_line(fmt::format("   - 路径: {}, 上下文: {}", display(path.path), term::out(label, term::dim)));
    }
    // Fallback and scope files share one route, so both are completed and counted in the same way.
    void fallback_files(std::vector<SelectedModelFile> files) override { take_up_individual_files(run_, files); }

    // A scoped run also counts as individual, because its files do not come from the places.
    void scope_starts(const fs::path& /*scope*/) override { individual_ = true; }
    void scope_files(std::vector<SelectedModelFile> files) override { take_up_individual_files(run_, files); }

private:
    Run& run_;
    std::optional<ExclusionManager> rules_;
    bool individual_ = false;
};

}  // namespace

// Runs one selection with this run's root, config, scope and depth; the listener processes the
// files as they are delivered, so the run is filled in by the time the call returns.
void take_up_models(Run& run, const std::optional<fs::path>& scope, SearchDepth depth) {
    DeploySelection selection(run);
    const model_files::SelectionRequest request{
        .root = run.root,
        .config = run.config ? &*run.config : nullptr,
        .scope = scope,
        .fallback_depth = depth,
        .tracker = run.progress,
    };
    // A scope is a directory checked at set-up: the selection cannot fail.
    (void)model_files::select_model_files(request, selection);
    // The note is printed only when neither a fallback nor a scope took over from the places.
    if (selection.from_places_alone()) {
        term::print_after_empty_line(term::out(
            "ℹ️  从 kiv.yml 中处理了 semantic_model_paths。跳过扫描单个 .yml 文件。", term::dim));
    }
}

}  // namespace kivi_cli::commands::deploy::deploy
