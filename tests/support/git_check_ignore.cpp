/*
 * Finds which paths a .gitignore ignores by running git in a throwaway project directory from
 * KiviRunner. It initialises a repository, writes the rules to .gitignore, runs `git check-ignore`
 * over the paths, and collects the paths it prints. Unexpected git exit codes are recorded as test
 * failures; the set is still returned.
 */
#include "support/git_check_ignore.hpp"

#include <gtest/gtest.h>

#include "support/kivi_runner.hpp"

namespace kivi_test {

namespace {

// Where Debian's git package puts the program.
constexpr const char* kGit = "/usr/bin/git";

}  // namespace

std::set<std::string> ignored_by_rules(std::string_view rules, const std::vector<std::string>& paths) {
    KiviRunner scratch;
    const RunResult init = scratch.run_program(kGit, {"init", "--quiet"});
    EXPECT_EQ(init.status, 0) << init.err;
    scratch.write_file(".gitignore", rules);
    // --no-index checks each path against the rules whether or not git tracks it. The "--" keeps a
    // path that starts with "-" from being read as an option.
    std::vector<std::string> args = {"check-ignore", "--no-index", "--"};
    args.insert(args.end(), paths.begin(), paths.end());
    const RunResult checked = scratch.run_program(kGit, args);
    // 0: some path is ignored; 1: none is.
    EXPECT_TRUE(checked.status == 0 || checked.status == 1) << checked.status << ": " << checked.err;
    std::set<std::string> ignored;
    size_t start = 0;
    // check-ignore prints each ignored path on its own line. Text after the last newline is not
    // taken, and with no ignored paths the set stays empty.
    for (size_t end; (end = checked.out.find('\n', start)) != std::string::npos; start = end + 1) {
        ignored.insert(checked.out.substr(start, end - start));
    }
    return ignored;
}

}  // namespace kivi_test
