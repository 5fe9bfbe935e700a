/*
 * Appends .dbtignore lines for files a run created under dbt's model paths. lines_for turns the
 * created files into unique candidate lines. The existing file is read and split by
 * dbtignore_known_lines, and the candidates are divided into those already present and those to
 * add, with both groups printed before anything is written. The write passes check_dbtignore_place
 * and then atomically writes the old text plus the additions, so existing lines keep their bytes
 * and order.
 */
#include "commands/init/dbtignore_upkeep.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "commands/init/dbtignore.hpp"
#include "commands/init/dbtignore_place.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "platform/utf8.hpp"

namespace kivi_cli::commands::init {

namespace stdfs = std::filesystem;
namespace term = platform::term;
using platform::path_text::display;

namespace {

// Up to this many lines are shown one by one; more are told as a count, so
// that a project of a hundred models does not scroll its own run away.
constexpr size_t kLinesShownOneByOne = 10;

std::vector<std::string> lines_for(const stdfs::path& project_dir, const std::vector<stdfs::path>& created,
                                   const std::vector<std::string>& dbt_model_paths) {
    std::vector<std::string> lines;
    for (const stdfs::path& file : created) {
        const auto relative = path_below_model_paths(file, project_dir, dbt_model_paths);
        if (!relative) continue;
        auto line = dbtignore_line_for(*relative);
        // Duplicates are dropped in first-seen order. A path that yields no line (one with a line
        // break) is skipped without output.
        if (line && std::find(lines.begin(), lines.end(), *line) == lines.end()) lines.push_back(std::move(*line));
    }
    return lines;
}

void show_known(const std::vector<std::string>& known) {
    // For example, eleven known lines print one count line, while ten print ten lines.
    if (known.size() > kLinesShownOneByOne) {
        term::print_line(term::out("=", term::dim) + " " + term::out(std::to_string(known.size()), term::dim) +
                         " patterns already in .dbtignore");
        return;
    }
    for (const std::string& line : known) {
        term::print_line(term::out("=", term::dim) +
                         " Pattern already in .dbtignore: " + term::out(platform::utf8::lossy(line), term::dim));
    }
}

void show_additions(const std::vector<std::string>& additions) {
    if (additions.size() > kLinesShownOneByOne) {
        term::print_line(term::out("+", term::green) + " Adding " +
                         term::out(std::to_string(additions.size()), term::cyan) +
                         " patterns to .dbtignore, one per generated file");
        return;
    }
    for (const std::string& line : additions) {
        term::print_line(term::out("+", term::green) +
                         " Adding pattern to .dbtignore: " + term::out(platform::utf8::lossy(line), term::cyan));
    }
}

}  // namespace

platform::Status record_in_dbtignore(const stdfs::path& project_dir, const std::vector<stdfs::path>& created,
                                     const std::vector<std::string>& dbt_model_paths) {
    const std::vector<std::string> lines = lines_for(project_dir, created, dbt_model_paths);
    // Returning before the read means a run with no files under a model path creates no .dbtignore
    // and prints nothing.
    if (lines.empty()) return {};

    const stdfs::path path = project_dir / ".dbtignore";
    auto read = platform::fs::read_text(path);
    // A missing file is not an error: it counts as empty text, and the write below creates it.
    if (!read && read.error().code() != std::errc::no_such_file_or_directory) {
        // Rewriting a file that could not be read would drop the user's lines.
        term::eprint_line(term::err("⚠️ Warning: 无法读取 .dbtignore at " + display(path) + ": " +
                                        read.error().outermost() + ". 文件保持不变.",
                                    term::yellow));
        return {};
    }
    const std::string text = read ? std::move(*read) : std::string();
    const std::vector<std::string> listed = dbtignore_known_lines(text);

    std::vector<std::string> known;
    std::vector<std::string> additions;
    for (const std::string& line : lines) {
        // The exact candidate is compared with both the raw and the trimmed forms of each listed
        // line, so a line the user indented still counts as present.
        const bool there = std::find(listed.begin(), listed.end(), line) != listed.end();
        (there ? known : additions).push_back(line);
    }
    show_known(known);
    show_additions(additions);

    // When every candidate is already present, a note is printed and the file is neither
    // place-checked nor written.
    if (additions.empty()) {
        term::print_line(
            term::out("ℹ️ .dbtignore 已经包含必要的模式, 或者没有新的模式被识别. 没有更改.",
                      term::dim));
        return {};
    }
    // The place check runs before the write, so a link leading out of the project fails the run
    // with the guard's message and no write is attempted.
    if (auto place = check_dbtignore_place(project_dir); !place) return place;
    // An unreadable file only produces a warning, but a failed write ends the run with an error.
    if (auto written = platform::fs::write_atomic(path, dbtignore_with(text, additions)); !written) {
        return platform::fail("无法写入 .dbtignore 到 " + display(path) + ": " + written.error().outermost());
    }
    term::print_line(term::out("✅", term::green) + " " + term::out(".dbtignore 已更新 at " + display(path), term::dim));
    return {};
}

}  // namespace kivi_cli::commands::init
