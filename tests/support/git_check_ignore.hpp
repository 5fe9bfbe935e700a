#pragma once
// Asks git which paths a set of ignore rules skips. dbt reads .dbtignore with
// .gitignore rules, so a test can check a .dbtignore by copying it to
// .gitignore in a scratch repository and asking `git check-ignore`.

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kivi_test {

// The paths (relative, with "/") among `paths` that a .gitignore holding
// `rules` at the top of a repository ignores. Records a test failure when git
// cannot tell.
std::set<std::string> ignored_by_rules(std::string_view rules, const std::vector<std::string>& paths);

}  // namespace kivi_test
