#include "commands/init/init_generator.hpp"

#include <expected>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "dbt_utils/dbt_docs.hpp"
#include "dbt_utils/dbt_project_file.hpp"
#include "generation/catalog_loading.hpp"
#include "generation/catalog_match.hpp"
#include "generation/column_conversion.hpp"
#include "generation/dbtignore.hpp"
#include "generation/model_file_place.hpp"
#include "generation/model_sql_files.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "platform/write_guard.hpp"

namespace kivi_cli::commands::init {

namespace stdfs = std::filesystem;
namespace term = platform::term;
using generation::CatalogLoadMessages;
using generation::load_catalog_or_report;
using generation::record_in_dbtignore;
using generation::semantic_model_path;
using generation::yaml_model_from_catalog_node;
using generation::YamlModel;
using platform::path_text::display;
using utils::config::KiviConfig;
using utils::config::ProjectContext;

namespace {

// The description of a column that has no comment in the catalog.
constexpr std::string_view kDescriptionPlaceholder = "描述缺失 - 请更新.";

constexpr CatalogLoadMessages kCatalogMessages{
    .missing = [](const std::string& path) { return "❌ catalog.json 未找到 at " + path + ". 无法生成模型."; },
    .unusable = [](const std::string& error) { return "❌ 加载/解析 catalog.json 失败: " + error + ". 无法生成模型."; },
};

// No question: init's user already asked for the models. A failed run only
// means the catalog on disk is used.
void refresh_catalog(const stdfs::path& project_dir) {
    term::print_line(
        term::out("ℹ️ 尝试刷新 dbt 目录 (catalog.json) 通过运行 'dbt docs generate'...", term::dim));
    if (auto ran = dbt_utils::run_dbt_docs_generate(project_dir); !ran) {
        term::eprint_line(term::err("⚠️ 'dbt docs generate' 失败: " + ran.error().outermost() +
                                        ". 继续使用现有目录 (catalog.json) 如果可用.",
                                    term::yellow));
    } else {
        term::print_line(term::out("✅ 'dbt docs generate' 成功完成.", term::green));
    }
}

// The folder the models go to (created), or none to write them beside their
// SQL files.
platform::Result<std::optional<stdfs::path>> output_base(const stdfs::path& project_dir,
                                                         const ProjectContext* project) {
    if (project && project->semantic_model_paths && !project->semantic_model_paths->empty()) {
        // An absolute entry stands for itself.
        const stdfs::path base = project_dir / project->semantic_model_paths->front();
        term::print_line(term::out("ℹ️ 语义模型将在/下生成: " + display(base), term::dim));
        auto made = platform::WriteGuard(project_dir, base).check(base);
        if (made) made = platform::fs::create_dir_all(base);
        if (!made) {
            return platform::fail("无法创建语义模型输出目录 '" + display(base) + "': " + made.error().outermost());
        }
        return std::optional<stdfs::path>(base);
    }
    term::print_line(term::out("ℹ️ 语义模型将与它们的 SQL 对应物并行生成.", term::dim));
    term::print_line(term::out("ℹ️ 选择了 side-by-side 生成. 确保 .dbtignore 被更新...", term::dim));
    return std::optional<stdfs::path>();
}

enum class Written { created, kept };

// Writes the model at `target` when nothing is there yet; whatever is there
// (a dbt property file, a hand-edited model) is kept as it is. Gives the
// reason when it could not write.
std::expected<Written, std::string> write_model_file(const stdfs::path& target, const YamlModel& model,
                                                     platform::WriteGuard& guard) {
    if (auto place = guard.check(target); !place) {
        return std::unexpected("无法写入 YAML 文件 '" + display(target) + "': " + place.error().outermost());
    }
    const stdfs::path parent = target.parent_path();
    if (auto made = platform::fs::create_dir_all(parent); !made) {
        return std::unexpected("无法创建目录 '" + display(parent) + "': " + made.error().outermost());
    }
    if (platform::fs::something_at(target)) return Written::kept;
    auto text = model.to_yaml();
    if (!text) return std::unexpected("无法序列化模型 '" + model.name + "' 到 YAML: " + text.error().outermost());
    // A new file, made again by the next run, is not synced to disk. Should
    // something appear at the path meanwhile, it is kept all the same.
    if (auto written = platform::fs::write_new_atomic(target, *text, 0666, platform::fs::Durability::unsynced);
        !written) {
        if (written.error().code() == std::errc::file_exists) return Written::kept;
        return std::unexpected("无法写入 YAML 文件 '" + display(target) + "': " + written.error().outermost());
    }
    return Written::created;
}

struct GenerationProblem {
    std::string label;  // the SQL file, or the model's name once it is known
    std::string message;
};

// What the generator tells at the end: an empty line, the success line (or
// that nothing was generated), the files kept with a hint on updating them,
// then the SQL models it could not generate and why, in the order they arose.
void print_generation_summary(int generated, const std::vector<std::filesystem::path>& kept,
                              const std::vector<GenerationProblem>& problems) {
    term::print_line("");
    if (generated < 1) {
        term::print_line(term::out("ℹ️ 没有成功生成语义模型 YAML 文件.", term::yellow));
    } else {
        term::print_line(
            term::out("🎉 成功生成 " + std::to_string(generated) + " 个语义模型 YAML 文件.", term::bold_green));
    }
    if (!kept.empty()) {
        term::print_line(
            term::out("ℹ️ 保留 " + std::to_string(kept.size()) + " 个已存在的文件, 未覆盖:", term::yellow));
        for (const std::filesystem::path& file : kept) {
            term::print_line("   - " + term::out(platform::path_text::display(file), term::cyan));
        }
        term::print_line(term::out("ℹ️ 运行 'kivi generate' 可更新已存在的语义模型.", term::dim));
    }
    if (problems.empty()) return;
    term::print_line(term::out("❌ 遇到 " + std::to_string(problems.size()) + " 个问题模型:", term::bold_red));
    for (const GenerationProblem& problem : problems) {
        term::print_line("   - " + term::out(problem.label, term::cyan) + ": " +
                         term::out(problem.message, term::yellow));
    }
}

class Generation {
public:
    Generation(const stdfs::path& project_dir, const ProjectContext* project, const generation::ModelMap& models,
               std::optional<stdfs::path> base, std::vector<std::string> dbt_model_paths)
        : project_dir_(project_dir),
          project_(project),
          models_(models),
          base_(std::move(base)),
          dbt_model_paths_(std::move(dbt_model_paths)),
          guard_(project_dir, base_) {}

    void generate(const stdfs::path& sql_file) {
        const std::string file = display(sql_file);
        const std::string stem = sql_file.has_filename() ? display(sql_file.stem()) : "";
        if (stem.empty()) return skip(file, "无法从文件确定模型名称: " + file + ". 跳过.");
        const auto* node = models_.find(stem);
        if (node == nullptr) {
            return skip(file, "SQL 模型文件 '" + file + "' (模型名称: '" + stem +
                                  "') 找到, 但 dbt 目录中没有对应的条目. 跳过.");
        }
        if (!node->metadata) {
            return skip(file, "跳过模型 '" + stem + "' (从文件 " + file + "): 目录条目中缺少元数据.");
        }

        const YamlModel model =
            yaml_model_from_catalog_node(*node->metadata, node->columns, project_ ? project_->schema : std::nullopt,
                                         project_ ? project_->database : std::nullopt, kDescriptionPlaceholder);
        // The place `kivi generate` gives it too, so that generate updates this file later.
        const stdfs::path target = semantic_model_path(sql_file, base_, project_dir_, dbt_model_paths_);
        const auto written = write_model_file(target, model, guard_);
        if (!written) return fail(model.name, written.error());
        if (*written == Written::kept) {
            kept_.push_back(target);
        } else {
            created_.push_back(target);
        }
    }

    // Lists the new files that lie among dbt's models in .dbtignore.
    platform::Status record_created() const { return record_in_dbtignore(project_dir_, created_, dbt_model_paths_); }

    void print_summary() const { print_generation_summary(static_cast<int>(created_.size()), kept_, problems_); }

private:
    void skip(const std::string& label, std::string message) {
        term::eprint_line(term::err("⚠️ Warning: " + message, term::yellow));
        problems_.push_back({label, std::move(message)});
    }
    void fail(const std::string& label, std::string message) {
        term::eprint_line(term::err("❌ Error: " + message, term::red));
        problems_.push_back({label, std::move(message)});
    }

    const stdfs::path& project_dir_;
    const ProjectContext* project_;
    const generation::ModelMap& models_;
    const std::optional<stdfs::path> base_;
    const std::vector<std::string> dbt_model_paths_;
    platform::WriteGuard guard_;
    std::vector<stdfs::path> created_;
    std::vector<stdfs::path> kept_;
    std::vector<GenerationProblem> problems_;
};

}  // namespace

platform::Status generate_semantic_models_from_dbt_catalog(const stdfs::path& project_dir, const KiviConfig& config) {
    term::print_line("");
    term::print_line(term::out("⚙️ 从 dbt 目录生成语义模型...", term::dim));
    refresh_catalog(project_dir);

    const auto catalog = load_catalog_or_report(project_dir / "target" / "catalog.json", kCatalogMessages);
    if (!catalog) return {};
    const generation::ModelMap models(catalog->nodes);
    if (models.empty()) {
        term::print_line(
            term::out("ℹ️ 解析后 dbt 目录中没有找到模型. 没有要生成的内容.", term::yellow));
        return {};
    }

    const ProjectContext* project = config.first_project();
    const std::vector<stdfs::path> sql_files = generation::sql_files_for_init(project_dir, project);
    if (sql_files.empty()) {
        term::print_line(term::out("根据配置没有找到 SQL 模型文件. 没有要生成的内容.", term::yellow));
        return {};
    }
    term::print_line(
        term::out("ℹ️ 找到 " + std::to_string(sql_files.size()) + " SQL 模型文件要处理.", term::dim));

    auto base = output_base(project_dir, project);
    if (!base) return platform::fail(std::move(base.error()));

    Generation generation(project_dir, project, models, std::move(*base), dbt_utils::dbt_model_paths(project_dir));
    for (const stdfs::path& sql_file : sql_files) generation.generate(sql_file);
    if (auto recorded = generation.record_created(); !recorded) return recorded;
    generation.print_summary();
    return {};
}

}  // namespace kivi_cli::commands::init
