#include "generation/sql_file_scan.hpp"

#include <sys/stat.h>

#include <string_view>

#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "platform/utf8.hpp"
#include "platform/wildcard.hpp"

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

// Expands the pattern below the folder and adds each path that `take`
// accepts. The folder is named by its bytes, never read as a pattern: a
// folder named like "[old]" or not in UTF-8 is that folder. Warnings show
// the two joined, the error's position counted in that text.
void expand_into(const stdfs::path& dir, const std::string& pattern, bool (*take)(const platform::walk::Entry&),
                 const ScanWarnings& warnings, std::set<stdfs::path>& files) {
    const std::string shown = display(dir / pattern);
    auto entries = platform::wildcard::expand_entries(dir, pattern);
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

void scan_folder(const stdfs::path& dir, const ScanWarnings& warnings, std::set<stdfs::path>& files) {
    expand_into(dir, std::string(kAllSqlBelow), is_regular, warnings, files);
}

bool scan_model_paths(const stdfs::path& project_dir, const std::vector<std::string>& entries,
                      const ScanWarnings& warnings, std::set<stdfs::path>& files) {
    bool any = false;
    for (const std::string& entry : entries) {
        if (platform::unicode::trim_white_space(entry).empty()) continue;
        any = true;
        // The entry itself may be a pattern; an absolute one stands for itself.
        const std::string pattern = has_wildcard(entry) ? entry : joined(entry, kAllSqlBelow);
        expand_into(project_dir, pattern, is_sql_file, warnings, files);
    }
    return any;
}

void scan_dbt_model_paths(const stdfs::path& project_dir, const std::vector<std::string>& model_paths,
                          const ScanWarnings& warnings, std::set<stdfs::path>& files) {
    for (const std::string& model_path : model_paths) {
        expand_into(project_dir, joined(model_path, kAllSqlBelow), is_regular, warnings, files);
    }
}

}  // namespace kivi_cli::generation
