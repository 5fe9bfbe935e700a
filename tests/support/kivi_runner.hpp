#pragma once
// Runs the built kivi as a user would: a temporary HOME, a temporary project
// directory (the working directory), a controlled environment, optional stdin
// text and a time limit. Gives back stdout, stderr and the exit status.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.hpp"

namespace kivi_test {

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status; -1 when the process did not exit normally
    int signal = 0;   // the signal that ended the process, if any
    bool timed_out = false;
};

class KiviRunner {
public:
    // Environment of every run until changed: PATH, HOME (the temporary home),
    // LANG=C.UTF-8 and NO_COLOR=1. Nothing else is inherited, so proxy,
    // certificate and KIVI_*/KIV_* variables are unset unless a test sets them
    // (sanitizer settings are passed through).
    KiviRunner();

    const std::filesystem::path& home() const { return home_.path(); }
    const std::filesystem::path& project() const { return project_.path(); }

    void set_env(const std::string& name, const std::string& value);
    void unset_env(const std::string& name);
    // Colour on: CLICOLOR_FORCE=1 and no NO_COLOR.
    void enable_color();
    // Puts a directory in front of PATH (for a fake dbt, say).
    void prepend_path(const std::filesystem::path& dir);
    void set_stdin(std::string text) { stdin_text_ = std::move(text); }
    void set_timeout(std::chrono::milliseconds timeout) { timeout_ = timeout; }
    // Working directory of the runs; the project directory unless set.
    void set_working_dir(std::filesystem::path dir) { working_dir_ = std::move(dir); }
    // The environment of the runs (to start kivi the same way on a pseudo-terminal).
    const std::map<std::string, std::string>& environment() const { return env_; }

    // Runs kivi with these arguments (the program path is added in front).
    RunResult run(const std::vector<std::string>& args) const;
    // Runs kivi with its address space limited to `bytes`, where this build
    // limits it (see with_address_space_limit).
    RunResult run_with_address_space_limit(const std::vector<std::string>& args, std::size_t bytes) const;
    // Runs any program with the same environment, working directory and stdin.
    RunResult run_program(const std::string& program, const std::vector<std::string>& args) const;

    // A relative path is taken inside the project directory; an absolute one as it is.
    std::filesystem::path path(const std::filesystem::path& relative) const;
    // Writes a file, creating its missing parent directories.
    void write_file(const std::filesystem::path& file, std::string_view content) const;
    // The whole content of a file; records a test failure when it cannot be read.
    std::string read_file(const std::filesystem::path& file) const;
    bool exists(const std::filesystem::path& file) const;
    // Copies a file or a directory tree (a fixture, say) to a place in the project.
    void copy_into_project(const std::filesystem::path& source, const std::filesystem::path& destination = ".") const;
    // The text with every "{P}" replaced by the project directory, for expected output.
    std::string at_project(std::string text) const;

private:
    TempDir home_;
    TempDir project_;
    std::map<std::string, std::string> env_;
    std::optional<std::string> stdin_text_;
    std::chrono::milliseconds timeout_{60000};
    std::filesystem::path working_dir_;
};

// Expects a run that ended by itself with exactly this stdout, stderr and exit status.
void expect_run(const RunResult& result, const std::string& out, const std::string& err, int status);

}  // namespace kivi_test
