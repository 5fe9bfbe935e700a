/*
 * Builds .dbtignore text for generated files. path_below_model_paths turns a file into a
 * project-relative path only when it lies under a dbt model path, and dbtignore_line_for escapes
 * that path into a line matching just that file. dbtignore_known_lines lists what the file already
 * holds so duplicates can be found, and dbtignore_with appends new lines to the existing text.
 */
#include "commands/init/dbtignore.hpp"

#include <algorithm>

#include "platform/path_text.hpp"
#include "platform/utf8.hpp"

namespace kivi_cli::commands::init {

namespace stdfs = std::filesystem;

std::vector<std::string> dbtignore_known_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::string_view trimmed = platform::unicode::trim_white_space(line);
        if (!trimmed.empty()) {
            // Both forms are kept so a candidate matches whether or not the user wrote it with
            // surrounding blanks. For example, "  /a.yml " yields "  /a.yml " and "/a.yml".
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
    const bool below_a_model_path = std::ranges::any_of(dbt_model_paths, [&](const std::string& model_path) {
        const auto rest = platform::path_text::strip_prefix(file.native(), (project_dir / model_path).native());
        // A non-empty rest means strictly below a model path, so the model folder itself does not
        // count.
        return rest && !rest->empty();
    });
    if (!below_a_model_path) return std::nullopt;
    auto relative = platform::path_text::strip_prefix(file.native(), project_dir.native());
    if (!relative || relative->empty()) return std::nullopt;
    // A line cannot reach out of the folder that holds .dbtignore.
    for (const stdfs::path& part : stdfs::path(*relative)) {
        if (part == "..") return std::nullopt;
    }
    return relative;
}

std::optional<std::string> dbtignore_line_for(std::string_view relative) {
    if (relative.find_first_of("\n\r") != std::string_view::npos) return std::nullopt;
    // Trailing blanks would be dropped unless escaped.
    const size_t blanks_from = relative.find_last_not_of(" \t") + 1;
    std::string line;
    line.reserve(relative.size() + 8);
    // A name at the top would otherwise match files of that name in every folder.
    if (relative.find('/') == std::string_view::npos) line += '/';
    for (size_t i = 0; i < relative.size(); ++i) {
        const char c = relative[i];
        // Only the very first character of the line can act as a comment or negation mark. "#x"
        // becomes "/#x" because the anchoring slash comes first, while "#m/x.yml" becomes
        // "\#m/x.yml".
        const bool leading_mark = line.empty() && (c == '#' || c == '!');
        const bool wildcard = c == '*' || c == '?' || c == '[' || c == '\\';
        if (leading_mark || wildcard || i >= blanks_from) line += '\\';
        line += c;
    }
    return line;
}

std::string dbtignore_with(std::string_view text, const std::vector<std::string>& additions) {
    std::string out(text);
    if (!out.empty() && !out.ends_with('\n')) out += '\n';
    for (size_t i = 0; i < additions.size(); ++i) {
        // Lines are joined with line feeds and one more is added at the end. For example, "a" plus
        // {"/b"} gives "a\n/b\n".
        if (i) out += '\n';
        out += additions[i];
    }
    if (!out.ends_with('\n')) out += '\n';
    return out;
}

}  // namespace kivi_cli::commands::init
