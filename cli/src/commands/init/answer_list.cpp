/*
 * Splits a comma-separated answer into trimmed, non-empty entries.
 */
#include "commands/init/answer_list.hpp"

#include "platform/utf8.hpp"

namespace kivi_cli::commands::init {

std::vector<std::string> split_answer_list(std::string_view answer) {
    std::vector<std::string> entries;
    while (true) {
        // A missing comma makes substr take the rest and ends the loop after it, so " a, ,b,"
        // gives ["a", "b"].
        const std::size_t comma = answer.find(',');
        const std::string_view piece = platform::unicode::trim_white_space(answer.substr(0, comma));
        if (!piece.empty()) entries.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        answer.remove_prefix(comma + 1);
    }
    return entries;
}

}  // namespace kivi_cli::commands::init
