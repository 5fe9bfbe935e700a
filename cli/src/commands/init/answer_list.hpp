#pragma once
// A list typed as one answer: entries separated by commas.

#include <string>
#include <string_view>
#include <vector>

namespace kivi_cli::commands::init {

// The answer split at every ",", each piece trimmed of Unicode white space,
// empty pieces dropped, the rest in order.
std::vector<std::string> split_answer_list(std::string_view answer);

}  // namespace kivi_cli::commands::init
