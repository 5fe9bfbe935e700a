#pragma once
// Runs a piece of a test in a child process with a time limit and a limit on
// its memory: code that would hang or fill the memory then fails the test
// instead of stopping the test run or the machine. The sanitizer build
// reserves far more address space than any limit would allow, so there only
// the time limit applies.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

struct ChildBounds {
    std::chrono::seconds time{10};
    // Address space the child may take beyond what the test process uses already.
    std::size_t address_space = std::size_t{1} << 30;
};

// The text that fn gave in the child, or none when the child did not finish
// normally (killed at the time limit, ended by a signal or an exception such
// as an allocation failure).
std::optional<std::string> run_bounded(const std::function<std::string()>& fn, ChildBounds bounds = {});

// Whether this build limits the address space of bounded children (false in
// the sanitizer build).
bool limits_address_space();

// The command line that runs `argv` (argv[0] a path) with its address space
// limited to `bytes`, through the shell's ulimit; `argv` itself in the
// sanitizer build.
std::vector<std::string> with_address_space_limit(std::vector<std::string> argv, std::size_t bytes);

}  // namespace test_support
