/*
 * Runs a test function in a forked child that first gives up root, when it has it.
 */
#include "support/unprivileged.hpp"

#include <grp.h>
#include <unistd.h>

#include "support/forked_child.hpp"

namespace test_support {
namespace {

constexpr uid_t kNobody = 65534;

}  // namespace

std::optional<std::string> run_unprivileged(const std::function<std::string()>& fn) {
    return run_in_child(fn, [] {
        // Groups and the gid are dropped while the child is still root, because after setuid it
        // can no longer change them.
        return ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
    });
}

}  // namespace test_support
