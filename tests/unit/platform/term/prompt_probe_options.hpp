#pragma once
// How the prompt tests start the prompt_probe program on a pseudo-terminal:
// an xterm without colour, the rest of the environment as the test's own.

#include <string>
#include <utility>
#include <vector>

#include "support/pty_driver.hpp"

namespace unit_platform_term {

inline test_support::PtyOptions prompt_probe_options(std::vector<std::string> args) {
    test_support::PtyOptions options;
    options.argv = {PROMPT_PROBE};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    auto env = test_support::current_environment();
    env["TERM"] = "xterm";
    env["NO_COLOR"] = "1";
    env.erase("CLICOLOR_FORCE");
    options.env = std::move(env);
    return options;
}

}  // namespace unit_platform_term
