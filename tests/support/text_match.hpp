#pragma once
// Small text tools for composing and checking a run's expected output.

#include <string>
#include <string_view>

namespace kivi_test {

bool contains(std::string_view text, std::string_view part);

// The text with every `mark` (such as "{P}") replaced by `value`.
std::string replace_all(std::string text, std::string_view mark, std::string_view value);

// The text with each run of consecutive lines that begin with `start` put in
// byte order: for lines printed in the order the file system lists a folder.
std::string with_runs_sorted(std::string_view text, std::string_view start);

}  // namespace kivi_test
