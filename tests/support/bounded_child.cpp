/*
 * Gives two ways to bound work. run_bounded has run_in_child call a setup in the child that arms
 * an alarm and caps RLIMIT_AS. with_address_space_limit wraps a command line in sh with ulimit.
 * Both leave memory unbounded under AddressSanitizer.
 */
#include "support/bounded_child.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>

#include "support/forked_child.hpp"

namespace test_support {
namespace {

// The address space the process uses already (from /proc/self/statm, in pages).
std::size_t address_space_in_use() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    // The first statm field is the total program size in pages, multiplied here by the page size.
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

bool limits_address_space() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return true;
#endif
}

std::vector<std::string> with_address_space_limit(std::vector<std::string> argv, std::size_t bytes) {
    if (!limits_address_space()) return argv;
    std::vector<std::string> wrapped = {"/bin/sh", "-c",
                                        "ulimit -v " + std::to_string(bytes / 1024) + " && exec \"$0\" \"$@\""};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

std::optional<std::string> run_bounded(const std::function<std::string()>& fn, ChildBounds bounds) {
    return run_in_child(fn, [&bounds] {
        ::alarm(static_cast<unsigned>(bounds.time.count()));
        if (!limits_address_space()) return true;
        // The cap is measured from current use, because the forked child inherits the parent's
        // mappings: for example, 200 MiB in use plus 1 GiB.
        const rlim_t most = address_space_in_use() + bounds.address_space;
        const rlimit limit{most, most};
        return ::setrlimit(RLIMIT_AS, &limit) == 0;
    });
}

}  // namespace test_support
