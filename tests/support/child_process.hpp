#pragma once
// Runs part of a test in a child process, for what must not touch the test
// process itself (resource limits, dropped privileges).

#include <functional>

namespace test_support {

// Runs `body` in a forked child and gives its return value (0 to 255), or -1
// when the child did not exit normally.
int run_in_child(const std::function<int()>& body);

// Like run_in_child, but the child cannot ignore file permissions: when the
// tests run as root it becomes the user and group "nobody" (65534) first.
int run_unprivileged(const std::function<int()>& body);

}  // namespace test_support
