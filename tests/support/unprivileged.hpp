#pragma once
// Runs a piece of a test where file permissions apply: in a child process that,
// when the tests run as root, first becomes the unprivileged user "nobody"
// (root reads a directory of mode 000 all the same).

#include <functional>
#include <optional>
#include <string>

namespace test_support {

// The text that fn gave in the child, or none when the child could not drop its
// privileges or did not finish normally.
std::optional<std::string> run_unprivileged(const std::function<std::string()>& fn);

}  // namespace test_support
