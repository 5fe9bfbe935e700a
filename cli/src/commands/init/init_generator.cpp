#include "commands/init/init_generator.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/init/init_model_file.hpp"
#include "dbt_utils/dbt_docs.hpp"
#include "dbt_utils/dbt_project_file.hpp"
#include "generation/catalog_loading.hpp"
#include "generation/catalog_match.hpp"
#include "generation/column_conversion.hpp"
#include "generation/model_sql_files.hpp"
#include "generation/pipeline.hpp"
#include "generation/project_contexts.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "platform/write_guard.hpp"

namespace kivi_cli::commands::init {

namespace stdfs = std::filesystem;
namespace term = platform::term;
using generation::CatalogLoadMessages;
using generation::FileOutcome;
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
void refresh_catalog_without_asking(const stdfs::path& project_dir) {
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

// Tells where the models of a place go and makes its folder.
platform::Status tell_and_make_place(const stdfs::path& project_dir, const std::optional<stdfs::path>& base) {
    if (!base) {
        term::print_line(term::out("ℹ️ 语义模型将与它们的 SQL 对应物并行生成.", term::dim));
        term::print_line(term::out("ℹ️ 选择了 side-by-side 生成. 确保 .dbtignore 被更新...", term::dim));
        return {};
    }
    term::print_line(term::out("ℹ️ 语义模型将在/下生成: " + display(*base), term::dim));
    auto made = platform::WriteGuard(project_dir, base).check(*base);
    if (made) made = platform::fs::create_dir_all(*base);
    if (!made) return platform::fail("无法创建语义模型输出目录 '" + display(*base) + "': " + made.error().outermost());
    return {};
}

// A file init found where a model would go, and left as it was.
struct KeptFile {
    stdfs::path path;
    std::optional<std::string> held_model;  // the model whose place it holds, when it is a dbt property file
};

struct GenerationProblem {
    std::string label;  // the SQL file, or the model's name once it is known
    std::string message;
};

// The files kept, each a dbt property file with the reason it holds no
// model, and the hint on updating the others with generate.
void print_kept(const std::vector<KeptFile>& kept) {
    if (kept.empty()) return;
    term::print_line(
        term::out("ℹ️ 保留 " + std::to_string(kept.size()) + " 个已存在的文件, 未覆盖:", term::yellow));
    bool updatable = false;
    for (const KeptFile& file : kept) {
        std::string line = "   - " + term::out(display(file.path), term::cyan);
        if (file.held_model) {
            line += ": " + term::out(generation::property_file_holds_place(*file.held_model), term::yellow);
        } else {
            updatable = true;
        }
        term::print_line(line);
    }
    if (updatable) {
        term::print_line(term::out("ℹ️ 运行 'kivi generate' 可更新已存在的语义模型.", term::dim));
    }
}

// What the generator tells at the end: an empty line, the success line (or
// that nothing was generated), the files kept, then the SQL models it could
// not generate and why, in the order they arose.
void print_generation_summary(int generated, const std::vector<KeptFile>& kept,
                              const std::vector<GenerationProblem>& problems) {
    term::print_line("");
    if (generated < 1) {
        term::print_line(term::out("ℹ️ 没有成功生成语义模型 YAML 文件.", term::yellow));
    } else {
        term::print_line(
            term::out("🎉 成功生成 " + std::to_string(generated) + " 个语义模型 YAML 文件.", term::bold_green));
    }
    print_kept(kept);
    if (problems.empty()) return;
    term::print_line(term::out("❌ 遇到 " + std::to_string(problems.size()) + " 个问题模型:", term::bold_red));
    for (const GenerationProblem& problem : problems) {
        term::print_line("   - " + term::out(problem.label, term::cyan) + ": " +
                         term::out(problem.message, term::yellow));
    }
}

constexpr generation::PipelineTexts kTexts{
    .catalog = kCatalogMessages,
    .no_models = "ℹ️ 解析后 dbt 目录中没有找到模型. 没有要生成的内容.",
    .no_sql_files = "根据配置没有找到 SQL 模型文件. 没有要生成的内容.",
    .found_sql_files =
        [](std::size_t count) { return "ℹ️ 找到 " + std::to_string(count) + " SQL 模型文件要处理."; },
    .places_heading = {},
    .files_heading = {},
};

// init's way: refreshes the catalog without asking, matches files by name,
// writes only where nothing is yet, and counts a file it cannot write among
// the problems it lists at the end.
class InitModels final : public generation::Generator {
public:
    platform::Status refresh_catalog(const stdfs::path& project_dir) override {
        refresh_catalog_without_asking(project_dir);
        return {};
    }

    // Only told: init has done its part, and the models can be generated later.
    platform::Status without_catalog(const std::string& message) override {
        term::eprint_line(term::err(message, term::red));
        return {};
    }

    bool index_catalog(const dbt_utils::models::DbtCatalog& catalog) override {
        models_.emplace(catalog.nodes);
        return !models_->empty();
    }

    std::vector<generation::SqlFile> sql_files(const stdfs::path& project_dir,
                                               const std::vector<ProjectContext>& contexts) override {
        return generation::sql_files_for_init(project_dir, contexts);
    }

    std::vector<std::string> dbt_model_paths(const stdfs::path& project_dir) override {
        return dbt_utils::dbt_model_paths(project_dir);
    }

    platform::Status prepare_place(const stdfs::path& project_dir, const std::optional<stdfs::path>& base) override {
        return tell_and_make_place(project_dir, base);
    }

    const dbt_utils::models::CatalogNode* node_for(const generation::SqlFile& sql_file,
                                                   const ProjectContext&) override {
        const std::string file = display(sql_file.path);
        const std::string stem = sql_file.path.has_filename() ? display(sql_file.path.stem()) : "";
        if (stem.empty()) return skip(file, "无法从文件确定模型名称: " + file + ". 跳过.");
        const auto* node = models_ ? models_->find(stem) : nullptr;
        if (node == nullptr) {
            return skip(file, "SQL 模型文件 '" + file + "' (模型名称: '" + stem +
                                  "') 找到, 但 dbt 目录中没有对应的条目. 跳过.");
        }
        if (!node->metadata) {
            return skip(file, "跳过模型 '" + stem + "' (从文件 " + file + "): 目录条目中缺少元数据.");
        }
        return node;
    }

    platform::Result<FileOutcome> write(const stdfs::path& target, const dbt_utils::models::CatalogNode& node,
                                        const ProjectContext& context, platform::WriteGuard& guard) override {
        // Only nodes with metadata come here.
        if (!node.metadata) return FileOutcome::not_written;
        const YamlModel model = yaml_model_from_catalog_node(*node.metadata, node.columns, context.schema,
                                                             context.database, kDescriptionPlaceholder);
        const auto written = write_model_file(target, model, guard);
        if (!written) {
            fail(model.name, written.error());
            return FileOutcome::not_written;
        }
        if (*written == Written::kept) {
            const FileOutcome found = kept_file_outcome(target);
            kept_.push_back(KeptFile{
                target, found == FileOutcome::property_file ? std::optional<std::string>(model.name) : std::nullopt});
            return found;
        }
        ++generated_;
        return FileOutcome::created;
    }

    void print_summary() const override { print_generation_summary(generated_, kept_, problems_); }

private:
    const dbt_utils::models::CatalogNode* skip(const std::string& label, std::string message) {
        term::eprint_line(term::err("⚠️ Warning: " + message, term::yellow));
        problems_.push_back({label, std::move(message)});
        return nullptr;
    }
    void fail(const std::string& label, std::string message) {
        term::eprint_line(term::err("❌ Error: " + message, term::red));
        problems_.push_back({label, std::move(message)});
    }

    std::optional<generation::ModelMap> models_;
    int generated_ = 0;
    std::vector<KeptFile> kept_;
    std::vector<GenerationProblem> problems_;
};

}  // namespace

platform::Status generate_semantic_models_from_dbt_catalog(const stdfs::path& project_dir, const KiviConfig& config) {
    term::print_line("");
    term::print_line(term::out("⚙️ 从 dbt 目录生成语义模型...", term::dim));
    InitModels generator;
    return generation::run_generation(
        generation::GenerationRun{
            .project_dir = project_dir,
            .contexts = generation::generation_contexts(config),
            .place_override = std::nullopt,
        },
        kTexts, generator);
}

}  // namespace kivi_cli::commands::init
