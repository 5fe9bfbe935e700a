/*
 * Plain string helpers for building and checking expected output; each takes whole strings and
 * keeps line endings as they are.
 */
#include "support/text_match.hpp"

#include <algorithm>
#include <vector>

namespace kivi_test {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string replace_all(std::string text, std::string_view mark, std::string_view value) {
    if (mark.empty()) return text;
    // The search resumes after the inserted value, so a value that contains the mark (for example
    // "{P}" replaced by "{P}/x") cannot loop forever.
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size())) {
        text.replace(at, mark.size(), value);
    }
    return text;
}

std::string with_runs_sorted(std::string_view text, std::string_view start) {
    std::string sorted;
    std::vector<std::string_view> run;
    const auto end_run = [&] {
        std::sort(run.begin(), run.end());
        for (const std::string_view line : run) sorted += line;
        run.clear();
    };
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Each line keeps its '\n' and a last line without one is taken whole, so sorting moves
        // only complete lines and no bytes are lost.
        const std::size_t size = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(0, size);
        text.remove_prefix(size);
        if (line.starts_with(start)) {
            run.push_back(line);
            continue;
        }
        end_run();
        sorted += line;
    }
    end_run();
    return sorted;
}

}  // namespace kivi_test
