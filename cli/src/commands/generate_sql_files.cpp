/*
 * Gathers the SQL model files to generate from by turning each source into a glob pattern,
 * expanding it and keeping the hits that stat finds to be regular files. The three stages are
 * tried in order, --path, then kiv.yml entries, then dbt model-paths, each only while the ordered
 * set is still empty. The project folder is escaped before any entry is joined to it, so that only
 * the entry's own wildcard characters act as a pattern.
 */
#include "commands/generate_sql_files.hpp"

#include <sys/stat.h>

#include <string_view>

#include "platform/path_text.hpp"
#include "platform/quoted.hpp"
#include "platform/term_output.hpp"
#include "platform/term_style.hpp"
#include "platform/unicode.hpp"
#include "platform/wildcard.hpp"
#include "platform/wildcard_expand.hpp"

namespace kivi_cli::commands::generate {

namespace stdfs = std::filesystem;
namespace term = platform::term;
using platform::path_text::display;

namespace {

constexpr std::string_view kAllSqlBelow = "**/*.sql";

enum class FileKind { none, regular, directory, other };

// stat follows symbolic links, so a link to a file counts as regular; a missing path, or one stat
// cannot reach, gives none.
FileKind kind_of(const stdfs::path& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return FileKind::none;
    if (S_ISREG(info.st_mode)) return FileKind::regular;
    if (S_ISDIR(info.st_mode)) return FileKind::directory;
    return FileKind::other;
}

bool has_wildcard(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

// The project folder as a pattern that matches just itself, so that a folder
// named like "[old]" is not read as a set.
std::string literal_project(const stdfs::path& project_dir) {
    return platform::wildcard::escape(display(project_dir));
}

std::string joined(const std::string& base, std::string_view rest) { return (stdfs::path(base) / rest).native(); }

// Expands the pattern and adds each path that `take` accepts; directories
// that cannot be read on the way are passed over. Warns with `warning`
// followed by the pattern error when the pattern does not compile.
template <class Take, class Warning>
void expand_into(const std::string& pattern, std::set<stdfs::path>& files, Take take, Warning warning) {
    auto entries = platform::wildcard::expand(pattern);
    if (!entries) {
        term::eprint_line(term::err(warning(pattern, entries.error().to_string()), term::yellow));
        return;
    }
    // An entry that tests false is skipped; the set keeps a file matched by more than one pattern
    // only once.
    for (const auto& entry : *entries) {
        if (entry && take(*entry)) files.insert(*entry);
    }
}

bool is_regular(const stdfs::path& path) { return kind_of(path) == FileKind::regular; }

// The extension is checked first, sparing a stat; kiv.yml patterns can match any name, so they
// need this test, while folder scans that already end in *.sql do not.
bool is_sql_file(const stdfs::path& path) { return path.extension() == ".sql" && is_regular(path); }

void from_path_argument(const SqlFileSources& sources, std::set<stdfs::path>& files) {
    const stdfs::path path = sources.project_dir / *sources.path_arg;
    const FileKind kind = kind_of(path);
    if (kind == FileKind::regular && path.extension() == ".sql") {
        files.insert(path);
    } else if (kind == FileKind::directory) {
        // The folder itself is escaped too, so a --path with brackets is read literally.
        const std::string pattern = joined(platform::wildcard::escape(display(path)), kAllSqlBelow);
        expand_into(pattern, files, is_regular, [](const std::string& p, const std::string& error) {
            return "globbing '" + p + "' 错误: " + error;
        });
    } else {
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
    bool any = false;
    for (const std::string& entry : entries) {
        // Blank entries are skipped and do not count toward the result.
        if (platform::unicode::trim_white_space(entry).empty()) continue;
        any = true;
        const stdfs::path written(entry);
        // The entry itself may be a pattern; the project folder is not.
        const std::string base =
            written.is_absolute() ? entry : joined(literal_project(sources.project_dir), entry);
        const std::string pattern = has_wildcard(entry) ? base : joined(base, kAllSqlBelow);
        expand_into(pattern, files, is_sql_file, [](const std::string& p, const std::string& error) {
            return "kiv.yml 路径 '" + p + "' 的 glob 模式错误: " + error;
        });
    }
    return any;
}

void from_dbt_model_paths(const SqlFileSources& sources, std::set<stdfs::path>& files) {
    term::print_line(term::out(
        "ℹ️ 没有从 path_arg 获取 SQL 文件，kiv.yml 中也没有 model_paths（或它们为空）。使用 dbt_project.yml "
        "model-paths 作为回退。",
        term::dim));
    for (const std::string& model_path : sources.dbt_model_paths) {
        // dbt paths are not tested for wildcards: each always gets the *.sql suffix, and any
        // wildcard in the path itself is left to act as one. An empty list scans nothing and
        // leaves the set empty.
        const std::string pattern = joined(joined(literal_project(sources.project_dir), model_path), kAllSqlBelow);
        expand_into(pattern, files, is_regular, [](const std::string& p, const std::string& error) {
            return "Error globbing default dbt path '" + p + "': " + error;
        });
    }
}

}  // namespace

std::set<stdfs::path> collect_sql_files(const SqlFileSources& sources) {
    std::set<stdfs::path> files;
    if (sources.path_arg) from_path_argument(sources, files);
    bool kiv_paths_given = false;
    if (files.empty() && sources.kiv_model_paths && !sources.kiv_model_paths->empty()) {
        kiv_paths_given = from_kiv_model_paths(sources, files);
    }
    if (files.empty() && !kiv_paths_given) from_dbt_model_paths(sources, files);
    return files;
}

}  // namespace kivi_cli::commands::generate
