#include "commands/init/init.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "commands/init/data_source_setup.hpp"
#include "commands/init/project_file_creation.hpp"
#include "commands/init/prompts.hpp"
#include "commands/init/semantic_model_directories.hpp"
#include "dbt_utils/dbt_project_file.hpp"
#include "generation/dbtignore.hpp"
#include "platform/error.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/prompt.hpp"
#include "platform/term/style.hpp"
#include "utils/config.hpp"
#include "utils/file/kivi_credentials.hpp"

namespace kivi_cli::commands::init {
namespace {

namespace stdfs = std::filesystem;
namespace term = platform::term;
namespace kivi_credentials = utils::file::kivi_credentials;
using generation::check_dbtignore_place;
using platform::path_text::display;
using utils::config::KiviConfig;

// The saved credentials once the service has accepted them, or none after
// telling the user to run auth first. Why they were refused is not shown.
std::optional<kivi_credentials::KiviCredentials> checked_credentials() {
    auto spinner = start_init_spinner("检查 KivAI 凭据...");
    auto credentials = kivi_credentials::get_and_validate_kivi_credentials();
    spinner->finish_and_clear();
    if (!credentials) {
        term::print_line(term::out("❌ 未找到有效的 KivAI 凭据。", term::red));
        term::print_line("请先运行 " + term::out("kiv auth", term::cyan) + "。");
        return std::nullopt;
    }
    term::print_line(term::out("✅ KivAI 凭据已找到并验证。", term::green));
    return std::move(*credentials);
}

// The destination (relative stays relative) or the current directory, created
// with its parents when missing.
platform::Result<stdfs::path> prepare_project_dir(const std::optional<std::string>& destination_path) {
    stdfs::path project_dir;
    if (destination_path) {
        project_dir = *destination_path;
    } else {
        std::error_code ec;
        project_dir = stdfs::current_path(ec);
        if (ec) return platform::fail(platform::os_error(ec.value()));
    }
    struct stat info;
    if (::stat(project_dir.c_str(), &info) != 0) {
        if (auto made = platform::fs::create_dir_all(project_dir); !made)
            return platform::fail(std::move(made.error()));
    }
    return project_dir;
}

// Told before the step that writes kiv.yml asks anything, not after the
// answers were given (or the data source registered).
platform::Status check_project_file_writable(const stdfs::path& config_path) {
    if (auto writable = platform::fs::check_writable(config_path); !writable) {
        return platform::fail("❌ 无法写入 kiv.yml (路径: " + display(config_path) +
                              "): " + writable.error().outermost());
    }
    return {};
}

// The existing kiv.yml stays; only the semantic-model directories of its
// first project section may change, and only when generation is wanted.
platform::Status keep_existing_project_file(const stdfs::path& project_dir, const stdfs::path& config_path) {
    term::print_line(term::out("ℹ️ 保持现有的 kiv.yml 文件。配置将被跳过。", term::yellow));
    auto config = KiviConfig::load(config_path);
    if (!config) {
        term::eprint_line(term::err("⚠️ 无法加载现有的 kiv.yml", term::yellow) + ": " +
                          config.error().outermost() + ". 继续覆盖预防消息。");
        return {};
    }
    auto generate = confirm_generation();
    if (!generate) return platform::fail(std::move(generate.error()));
    if (!*generate) return {};
    // The directories are saved into it before anything is generated.
    if (auto writable = check_project_file_writable(config_path); !writable) return writable;
    return generate_semantic_models_flow(project_dir, config_path, std::move(*config));
}

// The dbt project's name, announced and offered as the data source's name.
std::optional<std::string> dbt_project_name(const stdfs::path& project_dir) {
    auto content = dbt_utils::parse_dbt_project_file_content(project_dir);
    if (!content || !content->name) return std::nullopt;
    term::print_line("");
    term::print_line(term::out(
        "ℹ️  dbt_project.yml 已找到 (" + term::out(*content->name, term::cyan) + "). 将使用设置作为默认值。",
        term::dim));
    term::print_line("");
    return std::move(content->name);
}

platform::Status set_up_new_project(const stdfs::path& project_dir, const stdfs::path& config_path,
                                    const kivi_credentials::KiviCredentials& credentials) {
    const std::optional<std::string> default_name = dbt_project_name(project_dir);

    auto kind = prompt_database_type();
    if (!kind) return platform::fail(std::move(kind.error()));
    auto data_source = setup_data_source(*kind, credentials.url, credentials.api_key, default_name);
    if (!data_source) return platform::fail(std::move(data_source.error()));

    if (auto created = create_kivi_config_file(config_path, data_source->data_source_name, data_source->database,
                                               data_source->schema);
        !created) {
        return created;
    }
    auto config = KiviConfig::load(config_path);
    if (!config) {
        return platform::fail("❌ 无法加载 kiv.yml (路径: " + display(config_path) + "): " + config.error().outermost());
    }
    if (auto step = new_project_semantic_model_step(project_dir, config_path, std::move(*config)); !step) return step;

    term::print_line("");
    term::print_line(term::out("✨ Kiv 初始化完成！✨", term::bold_green));
    term::print_line("");
    return {};
}

}  // namespace

platform::Status init(const std::optional<std::string>& destination_path) {
    term::print_line(term::out("🚀 初始化 KivAI...", term::bold_green));
    term::print_line("");

    const auto credentials = checked_credentials();
    if (!credentials) return platform::fail("未找到有效的 KivAI 凭据");

    auto project_dir = prepare_project_dir(destination_path);
    if (!project_dir) return platform::fail(std::move(project_dir.error()));
    const stdfs::path config_path = *project_dir / utils::config::kProjectFileName;
    // Before any question: init cannot do its work where a link would carry its writes out of the project.
    if (auto place = KiviConfig::check_save_place(config_path); !place) return place;
    if (auto place = check_dbtignore_place(*project_dir); !place) return place;

    if (platform::fs::something_at(config_path)) {
        auto overwrite = term::confirm(
            "一个 kiv.yml 文件已经存在于 " + term::err(display(config_path), term::cyan) + ". 你想覆盖它吗？", false);
        if (!overwrite) return platform::fail(std::move(overwrite.error()));
        // A file that is only kept need not be writable.
        if (!*overwrite) return keep_existing_project_file(*project_dir, config_path);
    }
    // Without a kiv.yml this comes before the first question.
    if (auto writable = check_project_file_writable(config_path); !writable) return writable;
    return set_up_new_project(*project_dir, config_path, *credentials);
}

}  // namespace kivi_cli::commands::init
