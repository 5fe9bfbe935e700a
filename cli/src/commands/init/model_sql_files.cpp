/*
 * Gathers the SQL model files init works on. The project context's model_paths are scanned first,
 * and dbt_project.yml's model-paths are used only when that gave nothing usable. Both helpers add
 * into one std::set, which drops duplicate paths. The result is then copied out and re-sorted by
 * native path text. Each scanner gets two message builders, one for a bad glob pattern and one for
 * a path that cannot be read.
 */
#include "commands/init/model_sql_files.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "dbt_utils/dbt_project_file.hpp"
#include "generation/sql_file_scan.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "platform/utf8.hpp"

namespace kivi_cli::commands::init {

namespace stdfs = std::filesystem;
namespace term = platform::term;
using generation::scan_dbt_model_paths;
using generation::scan_model_paths;

namespace {

// Gives true when at least one entry was not blank.
bool from_kiv_model_paths(const stdfs::path& project_dir, const std::vector<std::string>& entries,
                          std::set<stdfs::path>& files) {
    term::print_line(
        term::out("🔍 正在根据 kiv.yml 中的 model_paths 扫描 SQL 文件: " + platform::quoted::list(entries), term::dim));
    // The lambdas only build the warning text for pattern `p` and its error; the matched files are
    // added into `files`.
    return scan_model_paths(
        project_dir, entries,
        {.bad_pattern = [](const std::string& p,
                           const std::string& error) { return "glob 模式错误 for '" + p + "': " + error; },
         .unreadable = [](const std::string& p,
                          const std::string& error) { return "处理 glob 路径 '" + p + "' 时出错: " + error; }},
        files);
}

void from_dbt_model_paths(const stdfs::path& project_dir, std::set<stdfs::path>& files) {
    term::print_line(term::out(
        "ℹ️ kiv.yml 中没有 model_paths, 它们为空, 或没有特定路径配置. 使用 dbt_project.yml model-paths 作为后备.",
        term::dim));
    // This fallback returns nothing, so whatever dbt's paths yield is the final answer even when
    // it is empty.
    scan_dbt_model_paths(
        project_dir, dbt_utils::dbt_model_paths(project_dir),
        {.bad_pattern =
             [](const std::string& p, const std::string& error) {
                 return "glob 模式错误 for dbt_project.yml 路径 '" + p + "': " + error;
             },
         .unreadable = [](const std::string&,
                          const std::string& error) { return "处理 glob 路径 from dbt_project.yml 时出错: " + error; }},
        files);
}

}  // namespace

std::vector<stdfs::path> collect_model_sql_files(const stdfs::path& project_dir,
                                                 const utils::config::ProjectContext* project) {
    std::set<stdfs::path> found;
    bool kiv_paths_given = false;
    // A null project, or model_paths that are absent or empty, goes straight to dbt's paths; so
    // does a list whose every entry is blank, through the returned flag.
    if (project && project->model_paths && !project->model_paths->empty()) {
        kiv_paths_given = from_kiv_model_paths(project_dir, *project->model_paths, found);
    }
    if (!kiv_paths_given) from_dbt_model_paths(project_dir, found);

    std::vector<stdfs::path> files(found.begin(), found.end());
    // The set orders by path::compare, component by component, which is not byte order: "a/b"
    // sorts before "a-b" there, but after it here, since '-' is byte 0x2D and '/' is 0x2F.
    std::sort(files.begin(), files.end(),
              [](const stdfs::path& a, const stdfs::path& b) { return a.native() < b.native(); });
    return files;
}

}  // namespace kivi_cli::commands::init
