#include "commands/init/dbtignore.hpp"

#include <algorithm>

#include "platform/utf8.hpp"

namespace kivi_cli::commands::init {

std::vector<std::string> dbtignore_patterns(std::string_view text) {
    std::vector<std::string> patterns;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = platform::unicode::trim_white_space(text.substr(0, end));
        if (!line.empty()) patterns.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return patterns;
}

std::optional<std::string> yml_pattern_for(std::string_view model_path) {
    std::string_view folder = platform::unicode::trim_white_space(model_path);
    while (folder.ends_with('/')) folder.remove_suffix(1);
    if (folder.empty()) return std::nullopt;
    return std::string(folder) + "/**/*.yml";
}

std::vector<std::string> yml_patterns_for(const std::vector<std::string>& model_paths) {
    std::vector<std::string> patterns;
    for (const std::string& model_path : model_paths) {
        auto pattern = yml_pattern_for(model_path);
        if (pattern && std::find(patterns.begin(), patterns.end(), *pattern) == patterns.end()) {
            patterns.push_back(std::move(*pattern));
        }
    }
    return patterns;
}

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

}  // namespace kivi_cli::commands::init
