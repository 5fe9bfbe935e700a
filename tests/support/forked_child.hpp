#pragma once
// Runs a piece of a test in a forked child and brings back the text it gave,
// so that what the piece does to its process (limits, a dropped identity, a
// crash) stays in the child.

#include <functional>
#include <optional>
#include <string>

namespace test_support {

// Runs `prepare`, then `fn`, in a forked child. The text fn returned, or none
// when prepare gave false or the child did not finish normally (ended by a
// signal or an exception, or its text could not be sent).
std::optional<std::string> run_in_child(const std::function<std::string()>& fn,
                                        const std::function<bool()>& prepare = {});

}  // namespace test_support
