/*
 * Asks at the end of init where the generated semantic models go, then creates those directories,
 * records them in the first project section of kiv.yml, saves kiv.yml and runs the generator from
 * the dbt catalog. Both public flows go through ask_directories and then store_and_generate, and
 * differ only in their StepTexts. The new-project flow also asks for confirmation between those
 * two calls. The config is taken by value, edited in store_in_first_project and saved before the
 * generator receives that same copy. Directories are created before anything is saved, so a
 * creation failure leaves kiv.yml untouched.
 */
#include "commands/init/semantic_model_directories.hpp"

#include <utility>
#include <vector>

#include <fmt/ranges.h>

#include "commands/init/init_generator.hpp"
#include "commands/init/prompts.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/prompt.hpp"
#include "platform/term/style.hpp"
#include "platform/write_guard.hpp"

namespace kivi_cli::commands::init {
namespace {

namespace stdfs = std::filesystem;
namespace term = platform::term;
using platform::path_text::display;
using utils::config::KiviConfig;

// The two callers ask the same things in different words: "更新" when an
// existing kiv.yml is kept, "存储" for a new one.
struct StepTexts {
    // The prompt text; the default answer and any help are added in ask_directories.
    std::string_view directory_question;
    // Help shown with the prompt. The kept-project texts have none, so no help is passed to the
    // prompt.
    std::optional<std::string_view> directory_help;
    // Printed in yellow on stderr when kiv.yml has no 'projects' array. The answer is then not
    // recorded, but kiv.yml is still saved and generation still runs.
    std::string_view no_projects_warning;
    // The same outcome as the warning above, but for a 'projects' array that is present and empty.
    std::string_view empty_projects_warning;
    // Takes the entry and the project directory.
    std::string (*not_relative_warning)(const std::string& path, const std::string& root);
};

// The lambdas capture nothing, so they convert to plain function pointers, which is what lets
// these text sets be constexpr.
constexpr StepTexts kKeptProjectTexts{
    .directory_question = "输入生成的语义模型 YAML 文件的目录（用逗号分隔，留空则并行生成）:",
    .directory_help = std::nullopt,
    .no_projects_warning =
        "⚠️ Warning: 'projects' 数组在 kiv.yml 中为 None。无法更新 semantic_model_paths.",
    .empty_projects_warning =
        "⚠️ Warning: 在 kiv.yml 中没有找到项目上下文来更新 semantic_model_paths.",
    .not_relative_warning =
        [](const std::string& path, const std::string& root) {
            return "⚠️ 无法将绝对路径 '" + path + "' 转换为相对于项目根目录 '" + root +
                   "'，或路径不存在。使用路径作为 is.";
        },
};

// The texts for a new kiv.yml. Unlike the kept-project set, these carry a help example for the
// directory question.
constexpr StepTexts kNewProjectTexts{
    .directory_question = "输入生成的语义模型 YAML 文件的目录（用逗号分隔，留空则与 SQL 文件并行存放）:",
    .directory_help = "示例: ./semantic_layer (用于专用目录) 或空 (用于并行)",
    .no_projects_warning =
        "⚠️ Warning: 'projects' 数组在 kiv.yml 中为 None。无法存储 semantic_model_paths.",
    .empty_projects_warning =
        "⚠️ Warning: 在 kiv.yml 中没有找到项目上下文来存储 semantic_model_paths.",
    .not_relative_warning =
        [](const std::string& path, const std::string& root) {
            return "⚠️ Could not make absolute path '" + path + "' relative to project root '" + root +
                   "', or path does not exist. Using path as is.";
        },
};

// What the first project section already holds, offered again as the answer.
std::string default_answer(const KiviConfig& config) {
    // A missing or empty projects array gives no default.
    if (!config.projects || config.projects->empty()) return {};
    const auto& paths = config.projects->front().semantic_model_paths;
    if (!paths || paths->empty()) return {};
    // For example, paths {"models/sem", "shared"} give "models/sem,shared". If that default is
    // accepted, split_answer_list turns it back into the same two entries.
    return fmt::format("{}", fmt::join(*paths, ","));
}

// Gives back the prompt's answer as typed, or the prompt's own error, unchanged.
platform::Result<std::string> ask_directories(const StepTexts& texts, const KiviConfig& config) {
    std::string current = default_answer(config);
    // An empty default is what an empty input gives anyway; not shown.
    std::optional<std::string> shown_default;
    if (!current.empty()) shown_default = std::move(current);
    std::optional<std::string> help;
    if (texts.directory_help) help = std::string(*texts.directory_help);
    return term::text(std::string(texts.directory_question), std::move(shown_default), std::move(help));
}

// Every directory stored is made now: the commands that read the models
// later take a missing one for an error.
platform::Status create_directories(const stdfs::path& project_dir, const std::vector<std::string>& entries) {
    // An empty answer means the models are placed beside their SQL files: nothing is created and
    // the step succeeds.
    if (entries.empty()) {
        term::print_line(term::out("ℹ️ 语义模型将与它们的 SQL 对应物并行生成。", term::dim));
        return {};
    }
    for (const std::string& entry : entries) {
        const stdfs::path dir = utils::config::configured_path(project_dir, entry);
        // The WriteGuard check runs first, and create_dir_all is skipped when the check fails;
        // either failure is reported the same way. The first failing entry stops the loop, and
        // directories made for earlier entries stay in place.
        auto made = platform::WriteGuard(project_dir, dir).check(dir);
        if (made) made = platform::fs::create_dir_all(dir);
        if (!made) {
            return platform::fail("无法创建语义模型 YAML 的主目录 '" + display(dir) + "': " + made.error().outermost());
        }
        term::print_line(term::out("✅", term::green) + " " +
                         term::out("确保主语义模型目录存在: " + display(dir), term::dim));
    }
    return {};
}

std::vector<std::string> stored_entries(const StepTexts& texts, const stdfs::path& project_dir,
                                        const std::vector<std::string>& entries) {
    std::vector<std::string> stored;
    stored.reserve(entries.size());
    for (const auto& entry : entries) {
        // An entry that relative_to_project cannot express is warned about on stderr and stored
        // exactly as typed, so the output keeps one stored entry per answer entry, in order.
        if (auto relative = relative_to_project(entry, project_dir)) {
            stored.push_back(std::move(*relative));
            continue;
        }
        term::eprint_line(term::err(texts.not_relative_warning(entry, display(project_dir)), term::yellow));
        stored.push_back(entry);
    }
    return stored;
}

// Records the directories in the first project section; false (after a
// warning) when the file has none.
bool store_in_first_project(const StepTexts& texts, KiviConfig& config, const std::vector<std::string>& stored) {
    if (!config.projects) {
        term::eprint_line(term::err(texts.no_projects_warning, term::yellow));
        return false;
    }
    if (config.projects->empty()) {
        term::eprint_line(term::err(texts.empty_projects_warning, term::yellow));
        return false;
    }
    // Only the first project section is written, and any paths it held are replaced.
    config.projects->front().semantic_model_paths = stored;
    return true;
}

platform::Status store_and_generate(const StepTexts& texts, const stdfs::path& project_dir,
                                    const stdfs::path& config_path, KiviConfig config, std::string_view answer) {
    const std::vector<std::string> entries = split_answer_list(answer);
    // Creation comes before recording, so paths that could not be made are never saved.
    if (auto made = create_directories(project_dir, entries); !made) return made;

    const std::vector<std::string> stored = stored_entries(texts, project_dir, entries);
    const bool recorded = store_in_first_project(texts, config, stored);
    // kiv.yml is saved even when nothing was recorded.
    if (auto saved = config.save(config_path); !saved) {
        return platform::fail("无法保存 kiv.yml 与 semantic_model_paths: " + saved.error().outermost());
    }
    if (recorded) {
        term::print_line(term::out("✅", term::green) + " " + term::out("Updated kiv.yml with", term::green) + " " +
                         term::out("semantic_model_paths", term::cyan) + ": " +
                         term::out(fmt::format("{}", fmt::join(stored, ", ")), term::cyan));
    }
    // The generator receives the local copy, which holds the newly stored paths.
    return generate_semantic_models_from_dbt_catalog(project_dir, config);
}

}  // namespace

std::optional<std::string> relative_to_project(std::string_view entry, const stdfs::path& project_dir) {
    // An entry not starting with '/' is treated as relative and only normalized, so it always
    // yields a value. Absolute entries are made relative to the text of project_dir and may yield
    // none.
    if (!entry.starts_with('/')) return platform::path_text::normalize(entry);
    return platform::path_text::relative_to(entry, project_dir.native());
}

platform::Result<bool> confirm_generation() {
    // The default answer is Yes.
    return term::confirm("你想使用 `dbt docs generate` 并构建你的基础 yml 文件吗？", true);
}

platform::Status generate_semantic_models_flow(const stdfs::path& project_dir, const stdfs::path& config_path,
                                               KiviConfig config) {
    // This flow asks no confirmation; it goes straight from the answer to storing and generating.
    auto answer = ask_directories(kKeptProjectTexts, config);
    if (!answer) return platform::fail(std::move(answer.error()));
    return store_and_generate(kKeptProjectTexts, project_dir, config_path, std::move(config), *answer);
}

platform::Status new_project_semantic_model_step(const stdfs::path& project_dir, const stdfs::path& config_path,
                                                 KiviConfig config) {
    auto answer = ask_directories(kNewProjectTexts, config);
    if (!answer) return platform::fail(std::move(answer.error()));
    auto generate = confirm_generation();
    if (!generate) return platform::fail(std::move(generate.error()));
    if (!*generate) return {};
    return store_and_generate(kNewProjectTexts, project_dir, config_path, std::move(config), *answer);
}

}  // namespace kivi_cli::commands::init
