/*
 * Runs `kivi deploy` through one shared Run record, which holds the project root, the optional
 * kiv.yml, the batch of requests, the request-to-file mappings, the accumulated result and the
 * progress printer. The steps run in a fixed order: authenticate, resolve the target, build a
 * client when sending, load kiv.yml, then take up the models. Taking up models reads the config
 * loaded just before it. At the end, a dry run lists the kept summaries, while a send consumes the
 * batch in upload and matches the service's verdicts to the mappings. Both paths end in the
 * summary and fail when any failure was recorded.
 */
#include "commands/deploy/deploy.hpp"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "commands/auth/auth.hpp"
#include "commands/auth/auth_check.hpp"
#include "commands/deploy/deploy_batch.hpp"
#include "commands/deploy/deploy_models.hpp"
#include "commands/deploy/deploy_progress.hpp"
#include "error.hpp"
#include "model_files/project_selection.hpp"
#include "platform/error.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "utils/config.hpp"
#include "utils/kivi/api.hpp"

namespace kivi_cli::commands::deploy::deploy {

namespace fs = std::filesystem;
namespace term = platform::term;
using platform::path_text::display;
using utils::config::KiviConfig;
using utils::kivi::api::KiviClient;

namespace {

// Prints each kept summary between dashed rules; the database and relationship lines appear only
// for requests that carried them.
void list_requests(const std::vector<RequestSummary>& requests) {
    const std::string rule = "  " + std::string(37, '-');
    term::print_after_empty_line(term::out("🔍 干运行模式已激活。不会进行任何更改。", term::bold_yellow));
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
        // The countdown starts at size-2 and stops after index 0, so the last entry is skipped and
        // the rest are appended in reverse; with a chain of three, entry 1 is appended, then entry
        // 0.
        for (std::size_t i = chain.size() - 1; i-- > 0;) detail += "\n    " + chain[i];
    }
    return detail;
}

// Sends the whole batch in one call, or records a failure for every mapped model when the body or
// the call fails, because then there are no verdicts to match.
void upload(Run& run, KiviClient& client) {
    term::print_after_empty_line(
        term::out(fmt::format("🚀 部署 {} 个模型到 KivAI Cloud...", run.requests.size()), term::bold_blue));
    // take_body consumes the batch, so run.requests must not be read after this point.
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
    // The client's secret mask is passed along so that the service's texts are masked before they
    // are printed.
    handle_deploy_response(answer->results, run.result, run.mappings, client.secret_mask());
}

// Reads the target directory's kiv.yml into the run, saying what came of it.
void load_project_file(Run& run) {
    // There are three outcomes: on a read error, a warning is printed and the run goes on with no
    // config; when no file is found, a notice is printed; when the file is found, it is moved into
    // run.config.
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

}  // namespace

// Returns the first failure from authentication, the working directory or the path check before
// anything is sent; later failures are gathered into the run and reported together at the end.
platform::Status deploy(const DeployArgs& args) {
    const std::optional<std::string>& path = args.path;
    const bool dry_run = args.mode == DeployMode::dry_run;
    if (auto checked = auth::check_authentication(); !checked) return checked;

    std::error_code ec;
    const fs::path current_dir = fs::current_path(ec);
    // The working directory is needed both to resolve --path and as the root when no path is
    // given.
    if (ec) return platform::fail(platform::os_error(ec.value()));
    term::print_after_empty_line(term::out("🚀 开始 KivAI 部署过程...", term::bold));
    term::print_line(fmt::format("工作目录: {}", term::out(display(current_dir), term::dim)));

    // With --path, the folder itself is the project unless it lies in the project the user stands in.
    const model_files::PathTarget target =
        path ? model_files::path_target(*path, current_dir) : model_files::PathTarget{current_dir, std::nullopt};
    // A dry run keeps only summaries, so it never writes a request body or its spool.
    Run run{.root = target.root,
            .config = std::nullopt,
            .requests = DeployBatch(dry_run ? DeployBatch::Keep::summaries : DeployBatch::Keep::body),
            .mappings = {},
            .result = {},
            .progress = {}};

    // A mistyped --path would otherwise search nothing and end in success.
    if (path && !fs::is_directory(*path, ec)) {
        // is_directory given an error code returns false when the check itself fails, so an
        // unreadable path is reported here as well.
        return platform::fail(fmt::format("目标路径不是目录或不存在: {}", *path));
    }

    // The client is built only when sending, so *client in the upload branch always refers to a
    // client that was made.
    std::optional<KiviClient> client;
    if (!dry_run) {
        // The service the check just accepted, not the file's alone.
        auto credentials = auth::get_and_validate_service_access();
        // Dry runs skip this credential check, although the authentication check above still runs
        // for them.
        if (!credentials) return platform::fail(credentials.error().to_error());
        auto created = KiviClient::create(credentials->url, credentials->api_key);
        if (!created) return platform::fail(std::move(created.error()));
        client = std::move(*created);
    }

    // This must come before take_up_models, which reads run.config to find places, exclusion rules
    // and settings.
    load_project_file(run);

    take_up_models(run, target.scope, args.search);

    // With no requests, execution still falls through to the summary, so files that failed to load
    // still make the command fail.
    if (run.requests.empty()) {
        term::print_after_empty_line(term::out("🤷 没有模型要部署。", term::yellow));
    } else if (dry_run) {
        list_requests(run.requests.summaries());
        if (run.result.failures.empty()) {
            term::print_line(term::out("✅ 干运行验证完成。", term::green));
            return {};
        }
        // A failure that would fail the deployment fails its dry run too.
        run.progress.log_summary(run.result);
        // The dry run has already printed its summary, and it returns here without reaching the
        // shared summary below.
        return platform::fail("干运行发现一些模型无法部署；未发送任何内容。");
    } else {
        upload(run, *client);
    }

    // The summary is reached after an upload and after an empty batch.
    run.progress.log_summary(run.result);
    if (!run.result.failures.empty()) return platform::fail("一些模型部署失败");
    return {};
}

}  // namespace kivi_cli::commands::deploy::deploy
