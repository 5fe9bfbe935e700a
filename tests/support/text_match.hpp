#pragma once
// Small text tools for composing and checking a run's expected output.

#include <string>
#include <string_view>

namespace kivi_test {

bool contains(std::string_view text, std::string_view part);

// The text with every `mark` (such as "{P}") replaced by `value`.
std::string replace_all(std::string text, std::string_view mark, std::string_view value);

}  // namespace kivi_test
