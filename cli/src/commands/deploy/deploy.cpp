#include "commands/deploy/deploy.hpp"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "commands/auth/auth.hpp"
#include "commands/auth/auth_check.hpp"
#include "commands/deploy/deploy_batch.hpp"
#include "commands/deploy/deploy_progress.hpp"
#include "commands/deploy/deploy_request.hpp"
#include "error.hpp"
#include "model_files/loading.hpp"
#include "model_files/project_selection.hpp"
#include "model_files/selection.hpp"
#include "platform/error.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "platform/utf8.hpp"
#include "utils/config.hpp"
#include "utils/kivi/api.hpp"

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
using utils::kivi::api::KiviClient;

namespace {

// Everything one run builds up.
struct Run {
    fs::path root;  // the target directory: where kiv.yml is, what labels are relative to
    std::optional<KiviConfig> config;
    DeployBatch requests;
    std::vector<ModelMapping> mappings;
    DeployResult result;
    DeployProgress progress;
};

void print_after_empty_line(std::string_view text) {
    term::print_line("");
    term::print_line(text);
}

// The file's path relative to the project root, or the whole path when it lies elsewhere.
std::string file_label(const fs::path& file, const fs::path& root) {
    const auto relative = platform::path_text::strip_prefix(file.native(), root.native());
    return platform::utf8::lossy(relative ? *relative : file.native());
}

std::string file_name(const fs::path& file) { return platform::utf8::lossy(file.filename().native()); }

// Adds the request and its mapping for a completed model whose SQL was found.
void add_request(Run& run, const Model& model, std::string sql, std::string mapping_file) {
    run.requests.add(to_deploy_request(model, std::move(sql)));
    run.mappings.push_back(ModelMapping{std::move(mapping_file), model.name});
}

// One file of a project section's semantic-model directory.
void process_project_file(Run& run, const KiviConfig& config, const SelectedModelFile& selected,
                          std::string_view label) {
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
        ++progress.current;
        progress.current_file = fmt::format("{} (from {} in project '{}')", term::out(model.name, term::magenta),
                                            name_of_file, term::out(label, term::cyan));
        progress.status = fmt::format("解析模型 '{}' 的 SQL...", term::out(model.name, term::magenta));
        progress.log_progress();

        auto sql = model_files::get_sql_content_for_model(model, &config, selected.context, run.root, file);
        if (!sql) {
            const std::string error = sql.error().outermost();
            progress.log_error(
                fmt::format("获取模型 '{}' 的 SQL 时出错: {}", term::err(model.name, term::magenta), error));
            run.result.failures.push_back(DeployFailure{progress.current_file, model.name, {error}});
            continue;
        }
        add_request(run, model, std::move(*sql), name_of_file);
        term::print_line(fmt::format("   {} 模型 '{}' 准备部署.", term::out("👍", term::green),
                                     term::out(model.name, term::magenta)));
    }
}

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
    print_after_empty_line(fmt::format("Found {} individual model .yml files to process.",
                                       term::out(std::to_string(selected.size()), term::cyan)));
    run.progress.total = selected.size();
    run.progress.current = 0;
    // Without a project file, models are completed from nothing but themselves.
    const KiviConfig empty_config;
    const KiviConfig& settings = run.config ? *run.config : empty_config;
    for (const SelectedModelFile& file : selected) process_individual_file(run, file, settings);
}

// The label of a place's section in deploy's words.
std::string section_label(const ProjectContext* section) {
    return std::string(section != nullptr ? section->display_name() : std::string_view("全局/默认"));
}

// Words the selection of model files in deploy's terms, taking up each file as it comes.
class DeploySelection final : public model_files::SelectionListener {
public:
    explicit DeploySelection(Run& run) : run_(run) {}

    // True when the files came from the places alone.
    bool from_places_alone() const { return !individual_; }

    const ExclusionManager& exclusion_rules() override {
        // Built, and announced, anew for each search.
        rules_.reset();
        return run_.config ? rules_.emplace(*run_.config) : rules_.emplace();
    }

    void place_starts(const ModelPlace& place) override {
        print_after_empty_line(term::out(
            fmt::format("🔍 扫描语义模型目录用于项目 '{}': {}", term::out(section_label(place.context), term::cyan),
                        term::out(place.entry, term::cyan)),
            term::dim));
    }
    void place_not_a_directory(const ModelPlace& place) override {
        const std::string label = section_label(place.context);
        const std::string dir = display(place.path);
        const std::string message = fmt::format("指定的语义模型路径不是目录或不存在于项目 '{}': {}", label, dir);
        term::eprint_line(fmt::format("❌ {}", term::err(message, term::red)));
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
        if (!run_.config) return;  // places come from kiv.yml alone
        const KiviConfig& config = *run_.config;
        const std::string label = section_label(place.context);
        run_.progress.total += files.size();
        for (const SelectedModelFile& file : files) process_project_file(run_, config, file, label);
    }

    void fallback_starts(model_files::FallbackReason reason) override {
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
        if (!paths.empty())
            print_after_empty_line(
                term::out("ℹ️  使用有效的模型路径进行单个 .yml 扫描:", term::dim));
    }
    void fallback_path(const EffectivePath& path) override {
        const std::string_view label = path.context != nullptr ? path.context->display_name() : "全局/默认";
        term::print_line(fmt::format("   - 路径: {}, 上下文: {}", display(path.path), term::out(label, term::dim)));
    }
    void fallback_files(std::vector<SelectedModelFile> files) override { take_up_individual_files(run_, files); }

    void scope_starts(const fs::path& /*scope*/) override { individual_ = true; }
    void scope_files(std::vector<SelectedModelFile> files) override { take_up_individual_files(run_, files); }

private:
    Run& run_;
    std::optional<ExclusionManager> rules_;
    bool individual_ = false;
};

void list_requests(const std::vector<RequestSummary>& requests) {
    const std::string rule = "  " + std::string(37, '-');
    print_after_empty_line(term::out("🔍 干运行模式已激活。不会进行任何更改。", term::bold_yellow));
    term::print_line(fmt::format("📦 将尝试部署 {} 个模型:", requests.size()));
    for (const RequestSummary& request : requests) {
        term::print_line(rule);
        term::print_line(fmt::format("  模型名称:      {}", term::out(request.name, term::magenta)));
        term::print_line(fmt::format("  数据源:   {}", term::out(request.data_source_name, term::cyan)));
        term::print_line(fmt::format("  模式:          {}", term::out(request.schema, term::cyan)));
        if (request.database)
            term::print_line(fmt::format("  数据库:        {}", term::out(*request.database, term::cyan)));
        term::print_line(fmt::format("  描述:     {}", term::out(request.description, term::dim)));
        term::print_line(fmt::format("  列:         {}", request.columns));
        if (request.relationships) term::print_line(fmt::format("  关系:   {}", *request.relationships));
    }
    term::print_line(rule);
}

// The error's message, then the causes it carries, outermost first.
std::string detail_of(const platform::Error& error) {
    std::string detail = error.outermost();
    const auto& chain = error.chain();
    if (chain.size() > 1) {
        detail += "\n\nCaused by:";
        for (std::size_t i = chain.size() - 1; i-- > 0;) detail += "\n    " + chain[i];
    }
    return detail;
}

void upload(Run& run, KiviClient& client) {
    print_after_empty_line(
        term::out(fmt::format("🚀 部署 {} 个模型到 KivAI Cloud...", run.requests.size()), term::bold_blue));
    auto body = std::move(run.requests).take_body();
    auto answer =
        body ? client.deploy_datasets_body(*body)
             : platform::Result<utils::kivi::types::DeployDatasetsResponse>(std::unexpected(std::move(body.error())));
    if (!answer) {
        const std::string& message = answer.error().outermost();
        term::eprint_line(fmt::format("❌ 部署 API 调用期间发生严重错误: {}", term::err(message, term::red)));
        term::eprint_line(fmt::format("详细错误: {}", detail_of(answer.error())));
        for (const ModelMapping& mapping : run.mappings) {
            run.result.failures.push_back(
                DeployFailure{mapping.model_file, mapping.model_name, {fmt::format("API 部署失败: {}", message)}});
        }
        return;
    }
    handle_deploy_response(answer->results, run.result, run.mappings, client.secret_mask());
}

// Reads the target directory's kiv.yml into the run, saying what came of it.
void load_project_file(Run& run) {
    run.progress.status = "正在搜索 kiv.yml 配置...";
    run.progress.log_progress();
    auto loaded = KiviConfig::load_from_dir(run.root);
    if (!loaded) {
        term::print_line(fmt::format("⚠️  读取 kiv.yml 时出错: {}. 继续没有它.",
                                     term::out(loaded.error().outermost(), term::yellow)));
    } else if (std::optional<KiviConfig>& found = *loaded; !found) {
        term::print_line(fmt::format(
            "ℹ️  在 {} 没有找到 kiv.yml, 需要模型文件中的完整配置或使用默认配置.",
            term::out(display(run.root), term::yellow)));
    } else {
        run.config = std::move(*found);
        term::print_line(fmt::format("✅ 在 {} 找到 kiv.yml 配置", display(run.root / utils::config::kProjectFileName)));
    }
}

// The models of the files the selection takes up, each processed as it comes.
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
    if (selection.from_places_alone()) {
        print_after_empty_line(term::out(
            "ℹ️  从 kiv.yml 中处理了 semantic_model_paths。跳过扫描单个 .yml 文件。", term::dim));
    }
}

}  // namespace

platform::Status deploy(const DeployArgs& args) {
    const std::optional<std::string>& path = args.path;
    const bool dry_run = args.mode == DeployMode::dry_run;
    if (auto checked = auth::check_authentication(); !checked) return checked;

    std::error_code ec;
    const fs::path current_dir = fs::current_path(ec);
    if (ec) return platform::fail(platform::os_error(ec.value()));
    print_after_empty_line(term::out("🚀 开始 KivAI 部署过程...", term::bold));
    term::print_line(fmt::format("工作目录: {}", term::out(display(current_dir), term::dim)));

    // With --path, the folder itself is the project unless it lies in the project the user stands in.
    const bool scoped = path && model_files::project_root_for(*path, current_dir) == std::optional(current_dir) &&
                        fs::path(*path) != current_dir;
    Run run{.root = scoped ? current_dir
                    : path ? fs::path(*path)
                           : current_dir,
            .config = std::nullopt,
            .requests = DeployBatch(dry_run ? DeployBatch::Keep::summaries : DeployBatch::Keep::body),
            .mappings = {},
            .result = {},
            .progress = {}};

    // A mistyped --path would otherwise search nothing and end in success.
    if (path && !fs::is_directory(run.root, ec)) {
        return platform::fail(fmt::format("目标路径不是目录或不存在: {}", *path));
    }

    std::optional<KiviClient> client;
    if (!dry_run) {
        // The service the check just accepted, not the file's alone.
        auto credentials = auth::get_and_validate_service_access();
        if (!credentials) return platform::fail(credentials.error().to_error());
        auto created = KiviClient::create(credentials->url, credentials->api_key);
        if (!created) return platform::fail(std::move(created.error()));
        client = std::move(*created);
    }

    load_project_file(run);

    take_up_models(run, scoped ? std::optional<fs::path>(*path) : std::nullopt, args.search);

    if (run.requests.empty()) {
        print_after_empty_line(term::out("🤷 没有模型要部署。", term::yellow));
    } else if (dry_run) {
        list_requests(run.requests.summaries());
        if (run.result.failures.empty()) {
            term::print_line(term::out("✅ 干运行验证完成。", term::green));
            return {};
        }
        // A failure that would fail the deployment fails its dry run too.
        run.progress.log_summary(run.result);
        return platform::fail("干运行发现一些模型无法部署；未发送任何内容。");
    } else {
        upload(run, *client);
    }

    run.progress.log_summary(run.result);
    if (!run.result.failures.empty()) return platform::fail("一些模型部署失败");
    return {};
}

}  // namespace kivi_cli::commands::deploy::deploy
