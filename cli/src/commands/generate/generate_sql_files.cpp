/*
 * Gathers the SQL model files to generate from in three fallback stages, all adding to one ordered
 * set: the --path argument, then the entries of kiv.yml, then dbt's model-paths. A stage runs only
 * while the set is still empty, and the kiv.yml stage also stops the fallback once any of its
 * entries is not blank. Expanding folders and patterns is left to the generation scanners; each
 * stage here only picks the starting point and words the warning for a pattern that fails.
 */
#include "commands/generate/generate_sql_files.hpp"

#include "generation/sql_file_scan.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "platform/utf8.hpp"

namespace kivi_cli::commands::generate {

namespace stdfs = std::filesystem;
namespace term = platform::term;
using generation::file_kind;
using generation::FileKind;
using generation::scan_dbt_model_paths;
using generation::scan_folder;
using generation::scan_model_paths;

namespace {

// The argument is joined below the project folder, so "models/a.sql" under /p gives
// /p/models/a.sql, while an absolute argument replaces the folder.
void from_path_argument(const SqlFileSources& sources, std::set<stdfs::path>& files) {
    const stdfs::path path = sources.project_dir / *sources.path_arg;
    const FileKind kind = file_kind(path);
    if (kind == FileKind::regular && path.extension() == ".sql") {
        files.insert(path);
    } else if (kind == FileKind::directory) {
        scan_folder(path,
                    {.bad_pattern = [](const std::string& p,
                                       const std::string& error) { return "globbing '" + p + "' 错误: " + error; },
                     .unreadable = {}},
                    files);
    } else {
        // Nothing is added here, so the set stays empty and the later stages run, as the warning
        // says.
        term::eprint_line(term::err(
            "⚠️ 警告: path_arg '" + *sources.path_arg + "' 不是有效的 SQL 文件或目录。处理所有配置的模型。",
            term::yellow));
    }
}

// Gives true when at least one entry was not blank.
bool from_kiv_model_paths(const SqlFileSources& sources, std::set<stdfs::path>& files) {
    const std::vector<std::string>& entries = *sources.kiv_model_paths;
    term::print_line(term::out("ℹ️ 没有从 path_arg 获取 SQL 文件。基于 kiv.yml model_paths 扫描: " +
                                   platform::quoted::list(entries),
                               term::dim));
    return scan_model_paths(
        sources.project_dir, entries,
        {.bad_pattern = [](const std::string& p,
                           const std::string& error) { return "kiv.yml 路径 '" + p + "' 的 glob 模式错误: " + error; },
         .unreadable = {}},
        files);
}

void from_dbt_model_paths(const SqlFileSources& sources, std::set<stdfs::path>& files) {
    term::print_line(term::out(
        "ℹ️ 没有从 path_arg 获取 SQL 文件，kiv.yml 中也没有 model_paths（或它们为空）。使用 dbt_project.yml "
        "model-paths 作为回退。",
        term::dim));
    scan_dbt_model_paths(sources.project_dir, sources.dbt_model_paths,
                         {.bad_pattern =
                              [](const std::string& p, const std::string& error) {
                                  return "Error globbing default dbt path '" + p + "': " + error;
                              },
                          .unreadable = {}},
                         files);
}

}  // namespace

std::set<stdfs::path> collect_sql_files(const SqlFileSources& sources) {
    std::set<stdfs::path> files;
    if (sources.path_arg) from_path_argument(sources, files);
    bool kiv_paths_given = false;
    if (files.empty() && sources.kiv_model_paths && !sources.kiv_model_paths->empty()) {
        kiv_paths_given = from_kiv_model_paths(sources, files);
    }
    // An empty set with kiv_paths_given true stays empty: a non-blank kiv.yml entry that matched
    // no file keeps the dbt fallback from running.
    if (files.empty() && !kiv_paths_given) from_dbt_model_paths(sources, files);
    return files;
}

}  // namespace kivi_cli::commands::generate
