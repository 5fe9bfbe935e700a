/*
 * Keeps a dbt project's .dbtignore in step with generated files. Each file below a dbt model path
 * gets one anchored, escaped line; keep_dbtignore collects the lines of created, kept and property
 * files, compares them with those already in the file, prints what is known, added and removed,
 * and rewrites the file only when something changes. The text helpers split on newlines, drop a
 * trailing carriage return and compare lines raw or trimmed, while lines they leave alone are
 * copied byte for byte.
 */
#include "generation/dbtignore.hpp"

#include <algorithm>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "generation/model_file_place.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "platform/utf8.hpp"
#include "platform/write_guard.hpp"
#include "utils/config.hpp"

namespace kivi_cli::generation {

namespace stdfs = std::filesystem;
namespace term = platform::term;
using platform::path_text::display;

// Each nonblank line is recorded as written and again trimmed when trimming changes it, so an
// indented copy of a line still counts as present.
std::vector<std::string> dbtignore_known_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view trimmed = platform::unicode::trim_white_space(line);
        if (!trimmed.empty()) {
            lines.emplace_back(line);
            if (trimmed != line) lines.emplace_back(trimmed);
        }
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<std::string> path_below_model_paths(const stdfs::path& file, const stdfs::path& project_dir,
                                                  const std::vector<std::string>& dbt_model_paths) {
    // The file must lie below at least one configured model path; the line itself is then taken
    // relative to the project, not the model path.
    const bool below_a_model_path = std::ranges::any_of(dbt_model_paths, [&](const std::string& model_path) {
        return path_below(file, utils::config::configured_path(project_dir, model_path)).has_value();
    });
    if (!below_a_model_path) return std::nullopt;
    auto relative = platform::path_text::strip_prefix(file.native(), project_dir.native());
    // A file outside the project, or the project folder itself, gets no line.
    if (!relative || relative->empty()) return std::nullopt;
    // A line cannot reach out of the folder that holds .dbtignore.
    for (const stdfs::path& part : stdfs::path(*relative)) {
        if (part == "..") return std::nullopt;
    }
    return relative;
}

std::optional<std::string> dbtignore_line_for(std::string_view relative) {
    // A line break cannot be written inside one line, so such a path gets no line.
    if (relative.find_first_of("\n\r") != std::string_view::npos) return std::nullopt;
    // Trailing blanks would be dropped unless escaped.
    const size_t blanks_from = relative.find_last_not_of(" \t") + 1;
    std::string line;
    line.reserve(relative.size() + 8);
    // A name at the top would otherwise match files of that name in every folder.
    if (relative.find('/') == std::string_view::npos) line += '/';
    for (size_t i = 0; i < relative.size(); ++i) {
        const char c = relative[i];
        // Only checked at the very start, which happens only when no slash was prefixed: "#x/y"
        // becomes "\#x/y", while "#top" becomes "/#top".
        const bool leading_mark = line.empty() && (c == '#' || c == '!');
        const bool wildcard = c == '*' || c == '?' || c == '[' || c == '\\';
        if (leading_mark || wildcard || i >= blanks_from) line += '\\';
        line += c;
    }
    return line;
}

// Adds a missing final newline before the additions, joins them one per line, and always ends with
// a newline; empty text with no additions gives "\n".
std::string dbtignore_with(std::string_view text, const std::vector<std::string>& additions) {
    std::string out(text);
    if (!out.empty() && !out.ends_with('\n')) out += '\n';
    for (size_t i = 0; i < additions.size(); ++i) {
        if (i) out += '\n';
        out += additions[i];
    }
    if (!out.ends_with('\n')) out += '\n';
    return out;
}

// Drops whole lines, endings included, whose raw or trimmed text is listed; blank lines are never
// dropped, and every kept line is copied unchanged, carriage return and all.
std::string dbtignore_without(std::string_view text, const std::vector<std::string>& lines) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view whole = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view trimmed = platform::unicode::trim_white_space(line);
        const bool taken_out = std::ranges::any_of(
            lines, [&](const std::string& gone) { return !trimmed.empty() && (gone == line || gone == trimmed); });
        if (!taken_out) out += whole;
        text.remove_prefix(whole.size());
    }
    return out;
}

platform::Status check_dbtignore_place(const std::filesystem::path& project_dir) {
    const std::filesystem::path path = project_dir / ".dbtignore";
    auto place = platform::WriteGuard(project_dir).check(path);
    if (!place) {
        std::string message =
            "无法写入 .dbtignore 到 " + platform::path_text::display(path) + ": " + place.error().outermost();
        // The check's error stays the cause, under a message that names the .dbtignore path.
        return platform::fail(std::move(place.error()).context(std::move(message)));
    }
    return {};
}

namespace {

// Up to this many lines are shown one by one; more are told as a count, so
// that a project of a hundred models does not scroll its own run away.
constexpr size_t kLinesShownOneByOne = 10;

// Adds the line of each file that lies below a model path and has none in
// `lines` yet, in order.
void add_lines_for(const stdfs::path& project_dir, const std::vector<stdfs::path>& files,
                   const std::vector<std::string>& dbt_model_paths, std::unordered_set<std::string>& seen,
                   std::vector<std::string>& lines) {
    // Files with no place below a model path, or whose path cannot be written as one line, add
    // nothing.
    for (const stdfs::path& file : files) {
        const auto relative = path_below_model_paths(file, project_dir, dbt_model_paths);
        if (!relative) continue;
        auto line = dbtignore_line_for(*relative);
        // `seen` is shared across all three lists in lines_of, so a line lands only in the first
        // list that produced it.
        if (line && seen.insert(*line).second) lines.push_back(std::move(*line));
    }
}

void show_known(const std::vector<std::string>& known) {
    // More than kLinesShownOneByOne lines, so eleven or more, are told as a count only.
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

void show_removals(const std::vector<std::string>& removals) {
    if (removals.size() > kLinesShownOneByOne) {
        term::print_line(term::out("-", term::yellow) + " Removing " +
                         term::out(std::to_string(removals.size()), term::yellow) +
                         " patterns from .dbtignore, one per dbt property file");
        return;
    }
    for (const std::string& line : removals) {
        term::print_line(term::out("-", term::yellow) +
                         " Removing pattern from .dbtignore: " + term::out(platform::utf8::lossy(line), term::yellow));
    }
}

// The lines of one run, each file's once.
struct RunLines {
    std::vector<std::string> created;
    std::vector<std::string> kept;
    std::vector<std::string> property_files;

    bool empty() const { return created.empty() && kept.empty() && property_files.empty(); }
};

RunLines lines_of(const stdfs::path& project_dir, const DbtignoreFiles& files,
                  const std::vector<std::string>& dbt_model_paths) {
    RunLines lines;
    std::unordered_set<std::string> seen;
    // The order sets precedence: a line from a created file is never also counted as kept or as a
    // property file's.
    add_lines_for(project_dir, files.created, dbt_model_paths, seen, lines.created);
    add_lines_for(project_dir, files.kept, dbt_model_paths, seen, lines.kept);
    add_lines_for(project_dir, files.property_files, dbt_model_paths, seen, lines.property_files);
    return lines;
}

// What to tell and change, against the lines the file holds.
struct Changes {
    std::vector<std::string> known;  // lines of created files that were there
    std::vector<std::string> additions;
    std::vector<std::string> removals;
};

// Created lines are reported as known or added; kept lines are added when absent but never
// reported as known; property-file lines are removed only when present.
Changes changes_to(std::string_view text, const RunLines& lines) {
    const std::vector<std::string> listed_lines = dbtignore_known_lines(text);
    const std::unordered_set<std::string> listed(listed_lines.begin(), listed_lines.end());
    Changes changes;
    for (const std::string& line : lines.created) {
        (listed.contains(line) ? changes.known : changes.additions).push_back(line);
    }
    for (const std::string& line : lines.kept) {
        if (!listed.contains(line)) changes.additions.push_back(line);
    }
    for (const std::string& line : lines.property_files) {
        if (listed.contains(line)) changes.removals.push_back(line);
    }
    return changes;
}

}  // namespace

platform::Status keep_dbtignore(const stdfs::path& project_dir, const DbtignoreFiles& files,
                                const std::vector<std::string>& dbt_model_paths) {
    const RunLines lines = lines_of(project_dir, files, dbt_model_paths);
    // Nothing lies below a model path: the file is neither read nor written.
    if (lines.empty()) return {};

    const stdfs::path path = project_dir / ".dbtignore";
    auto read = platform::fs::read_text(path);
    // A missing file is read as empty text; any other read error warns on stderr and leaves the
    // file untouched with success.
    if (!read && read.error().code() != std::errc::no_such_file_or_directory) {
        // Rewriting a file that could not be read would drop the user's lines.
        term::eprint_line(term::err("⚠️ Warning: 无法读取 .dbtignore at " + display(path) + ": " +
                                        read.error().outermost() + ". 文件保持不变.",
                                    term::yellow));
        return {};
    }
    const std::string text = read ? std::move(*read) : std::string();
    const Changes changes = changes_to(text, lines);
    show_known(changes.known);
    show_additions(changes.additions);
    show_removals(changes.removals);

    // Nothing to change; the note is printed only when this run created files.
    if (changes.additions.empty() && changes.removals.empty()) {
        if (!lines.created.empty()) {
            term::print_line(term::out(
                "ℹ️ .dbtignore 已经包含必要的模式, 或者没有新的模式被识别. 没有更改.",
                term::dim));
        }
        return {};
    }
    // A place that fails the check returns its error before anything is written.
    if (auto place = check_dbtignore_place(project_dir); !place) return place;
    // Removals first, then additions; the shared `seen` set keeps a line from being both.
    std::string updated = dbtignore_without(text, changes.removals);
    if (!changes.additions.empty()) updated = dbtignore_with(updated, changes.additions);
    // A failed write ends the run with the path and the write error's outermost message.
    if (auto written = platform::fs::write_atomic(path, updated); !written) {
        return platform::fail("无法写入 .dbtignore 到 " + display(path) + ": " + written.error().outermost());
    }
    term::print_line(term::out("✅", term::green) + " " + term::out(".dbtignore 已更新 at " + display(path), term::dim));
    return {};
}

}  // namespace kivi_cli::generation
