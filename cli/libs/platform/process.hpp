#pragma once
// Child processes: start a program found on PATH (no shell), with standard
// input inherited, capture its standard output and standard error whole, and
// wait for it to end.

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace platform::process {

// How a child ended.
struct ExitStatus {
    bool exited = false;  // false: ended by a signal
    int code = 0;         // exit code when exited
    int signal = 0;       // signal number when not exited
    bool core_dumped = false;

    bool success() const { return exited && code == 0; }
    // "exit status: 1", or "signal: 9 (SIGKILL)" followed by " (core dumped)"
    // when a core was written.
    std::string to_string() const;
};

struct Output {
    ExitStatus status;
    std::string out;  // the bytes written to stdout, as they came
    std::string err;  // the bytes written to stderr
};

// Runs `program` with `args` (argv[0] is the program's name). A name without
// "/" is looked up on the inherited PATH. The working directory, environment
// and standard input are the caller's. Both output streams are read together
// while the child runs, so a child that fills one cannot stall on the other.
// Fails with the operating system's error when the child cannot be started
// (not found, not executable) or its output cannot be read.
Result<Output> run_captured(std::string_view program, const std::vector<std::string>& args);

}  // namespace platform::process
