#include "generation/model_sql_files.hpp"

#include <sys/stat.h>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "dbt_utils/dbt_project_file.hpp"
#include "generation/project_contexts.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "platform/utf8.hpp"
#include "platform/wildcard.hpp"
#include "platform/write_guard.hpp"

namespace kivi_cli::generation {

namespace stdfs = std::filesystem;
namespace term = platform::term;
using platform::path_text::display;

namespace {

constexpr std::string_view kAllSqlBelow = "**/*.sql";

bool has_wildcard(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

// The type comes from the directory listing: a project of thousands of files
// is not looked at twice.
bool is_regular(const platform::walk::Entry& entry) { return entry.type == platform::walk::EntryType::file; }

bool is_sql_file(const platform::walk::Entry& entry) { return entry.path.extension() == ".sql" && is_regular(entry); }

std::string joined(const stdfs::path& first, std::string_view rest) { return (first / rest).native(); }

// The folders a scan names before its first wildcard: the user's choice, which
// the scan may enter wherever its links lead.
stdfs::path named_folder(const stdfs::path& dir, std::string_view pattern) {
    stdfs::path named = dir;
    for (const stdfs::path& part : stdfs::path(pattern)) {
        if (has_wildcard(part.native())) break;
        named /= part;
    }
    return named;
}

// Expands the pattern below the folder and adds each path that `take`
// accepts. The folder is named by its bytes, never read as a pattern: a
// folder named like "[old]" or not in UTF-8 is that folder. Warnings show
// the two joined, the error's position counted in that text. The scan does
// not go through a symbolic link that leads out of both the project folder
// and the folder the pattern names, and says so once for each.
void expand_into(const stdfs::path& project_dir, const stdfs::path& dir, const std::string& pattern,
                 bool (*take)(const platform::walk::Entry&), const ScanWarnings& warnings,
                 std::set<stdfs::path>& files) {
    const std::string shown = display(dir / pattern);
    platform::WriteGuard guard(project_dir, named_folder(dir, pattern));
    const auto stays_inside = [&](const platform::walk::Entry& entry) {
        if (!entry.is_symlink) return true;
        auto inside = guard.check(entry.path);
        if (!inside) {
            term::eprint_line(term::err(
                "⚠️ 警告: 不搜索 " + display(entry.path) + ": " + inside.error().outermost(), term::yellow));
        }
        return inside.has_value();
    };
    auto entries = platform::wildcard::expand_entries(dir, pattern, {}, stays_inside);
    if (!entries) {
        platform::wildcard::PatternError error = entries.error();
        error.position += platform::utf8::decode(shown).size() - platform::utf8::decode(pattern).size();
        term::eprint_line(term::err(warnings.bad_pattern(shown, error.to_string()), term::yellow));
        return;
    }
    for (auto& entry : *entries) {
        if (!entry) {
            if (warnings.unreadable) {
                term::eprint_line(term::err(warnings.unreadable(shown, entry.error().outermost()), term::yellow));
            }
        } else if (take(*entry)) {
            files.insert(std::move(entry->path));
        }
    }
}

}  // namespace

FileKind file_kind(const stdfs::path& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return FileKind::none;
    if (S_ISREG(info.st_mode)) return FileKind::regular;
    if (S_ISDIR(info.st_mode)) return FileKind::directory;
    return FileKind::other;
}

void scan_folder(const stdfs::path& project_dir, const stdfs::path& dir, const ScanWarnings& warnings,
                 std::set<stdfs::path>& files) {
    expand_into(project_dir, dir, std::string(kAllSqlBelow), is_regular, warnings, files);
}

bool scan_model_paths(const stdfs::path& project_dir, const std::vector<std::string>& entries,
                      const ScanWarnings& warnings, std::set<stdfs::path>& files) {
    bool any = false;
    for (const std::string& entry : entries) {
        if (platform::unicode::trim_white_space(entry).empty()) continue;
        any = true;
        // The entry itself may be a pattern; an absolute one stands for itself.
        const EntryStart start = entry_start(project_dir, entry);
        const std::string pattern = has_wildcard(start.rest) ? start.rest : joined(start.rest, kAllSqlBelow);
        expand_into(project_dir, start.dir, pattern, is_sql_file, warnings, files);
    }
    return any;
}

void scan_dbt_model_paths(const stdfs::path& project_dir, const std::vector<std::string>& model_paths,
                          const ScanWarnings& warnings, std::set<stdfs::path>& files) {
    for (const std::string& model_path : model_paths) {
        const EntryStart start = entry_start(project_dir, model_path);
        expand_into(project_dir, start.dir, joined(start.rest, kAllSqlBelow), is_regular, warnings, files);
    }
}

// Both rules scan the model paths of every context alike.

namespace {

using utils::config::ProjectContext;
using FilesByContext = std::map<stdfs::path, std::size_t>;

bool any_model_paths(const std::vector<ProjectContext>& contexts) {
    return std::ranges::any_of(contexts,
                               [](const ProjectContext& c) { return c.model_paths && !c.model_paths->empty(); });
}

// The entries of every context's model_paths, in order: what the scan says it scans.
std::vector<std::string> all_model_paths(const std::vector<ProjectContext>& contexts) {
    std::vector<std::string> entries;
    for (const ProjectContext& context : contexts) {
        if (context.model_paths)
            entries.insert(entries.end(), context.model_paths->begin(), context.model_paths->end());
    }
    return entries;
}

// Scans the model paths of each context in order; a file belongs to the
// first context that finds it. Gives true when at least one entry was not blank.
bool scan_contexts(const stdfs::path& project_dir, const std::vector<ProjectContext>& contexts,
                   const ScanWarnings& warnings, FilesByContext& files) {
    bool any = false;
    for (std::size_t i = 0; i < contexts.size(); ++i) {
        const std::optional<std::vector<std::string>>& entries = contexts[i].model_paths;
        if (!entries) continue;
        std::set<stdfs::path> found;
        any = scan_model_paths(project_dir, *entries, warnings, found) || any;
        for (const stdfs::path& file : found) files.emplace(file, i);
    }
    return any;
}

// Files found other than through a context's model paths go to the first context that holds them.
void assign_owners(const std::set<stdfs::path>& found, const std::vector<ProjectContext>& contexts,
                   const stdfs::path& project_dir, FilesByContext& files) {
    for (const stdfs::path& file : found) files.emplace(file, owning_context(contexts, file, project_dir));
}

std::vector<SqlFile> in_path_order(const FilesByContext& files) {
    std::vector<SqlFile> ordered;
    ordered.reserve(files.size());
    for (const auto& [path, context] : files) ordered.push_back(SqlFile{path, context});
    return ordered;
}

}  // namespace

// init's rule.

namespace {

// Gives true when at least one entry was not blank.
bool init_from_kiv_model_paths(const stdfs::path& project_dir, const std::vector<ProjectContext>& contexts,
                               FilesByContext& files) {
    term::print_line(term::out(
        "🔍 正在根据 kiv.yml 中的 model_paths 扫描 SQL 文件: " + platform::quoted::list(all_model_paths(contexts)),
        term::dim));
    return scan_contexts(
        project_dir, contexts,
        {.bad_pattern = [](const std::string& p,
                           const std::string& error) { return "glob 模式错误 for '" + p + "': " + error; },
         .unreadable = [](const std::string& p,
                          const std::string& error) { return "处理 glob 路径 '" + p + "' 时出错: " + error; }},
        files);
}

void init_from_dbt_model_paths(const stdfs::path& project_dir, std::set<stdfs::path>& files) {
    term::print_line(term::out(
        "ℹ️ kiv.yml 中没有 model_paths, 它们为空, 或没有特定路径配置. 使用 dbt_project.yml model-paths 作为后备.",
        term::dim));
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

std::vector<SqlFile> sql_files_for_init(const stdfs::path& project_dir, const std::vector<ProjectContext>& contexts) {
    FilesByContext found;
    bool kiv_paths_given = false;
    if (any_model_paths(contexts)) kiv_paths_given = init_from_kiv_model_paths(project_dir, contexts, found);
    if (!kiv_paths_given) {
        std::set<stdfs::path> fallback;
        init_from_dbt_model_paths(project_dir, fallback);
        assign_owners(fallback, contexts, project_dir, found);
    }

    std::vector<SqlFile> files = in_path_order(found);
    std::ranges::sort(files, [](const SqlFile& a, const SqlFile& b) { return a.path.native() < b.path.native(); });
    return files;
}

// generate's rule.

namespace {

void generate_from_path_argument(const stdfs::path& project_dir, const std::string& path_arg,
                                 std::set<stdfs::path>& files) {
    const stdfs::path path = project_dir / path_arg;
    const FileKind kind = file_kind(path);
    if (kind == FileKind::regular && path.extension() == ".sql") {
        files.insert(path);
    } else if (kind == FileKind::directory) {
        scan_folder(project_dir, path,
                    {.bad_pattern = [](const std::string& p,
                                       const std::string& error) { return "globbing '" + p + "' 错误: " + error; },
                     .unreadable = {}},
                    files);
    } else {
        term::eprint_line(
            term::err("⚠️ 警告: path_arg '" + path_arg + "' 不是有效的 SQL 文件或目录。处理所有配置的模型。",
                      term::yellow));
    }
}

// Gives true when at least one entry was not blank.
bool generate_from_kiv_model_paths(const stdfs::path& project_dir, const std::vector<ProjectContext>& contexts,
                                   FilesByContext& files) {
    term::print_line(term::out("ℹ️ 没有从 path_arg 获取 SQL 文件。基于 kiv.yml model_paths 扫描: " +
                                   platform::quoted::list(all_model_paths(contexts)),
                               term::dim));
    return scan_contexts(
        project_dir, contexts,
        {.bad_pattern = [](const std::string& p,
                           const std::string& error) { return "kiv.yml 路径 '" + p + "' 的 glob 模式错误: " + error; },
         .unreadable = {}},
        files);
}

void generate_from_dbt_model_paths(const SqlFileSources& sources, std::set<stdfs::path>& files) {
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

std::vector<SqlFile> sql_files_for_generate(const SqlFileSources& sources) {
    FilesByContext files;
    if (sources.path_arg) {
        std::set<stdfs::path> named;
        generate_from_path_argument(sources.project_dir, *sources.path_arg, named);
        assign_owners(named, sources.contexts, sources.project_dir, files);
    }
    bool kiv_paths_given = false;
    if (files.empty() && any_model_paths(sources.contexts)) {
        kiv_paths_given = generate_from_kiv_model_paths(sources.project_dir, sources.contexts, files);
    }
    if (files.empty() && !kiv_paths_given) {
        std::set<stdfs::path> fallback;
        generate_from_dbt_model_paths(sources, fallback);
        assign_owners(fallback, sources.contexts, sources.project_dir, files);
    }
    return in_path_order(files);
}

}  // namespace kivi_cli::generation
