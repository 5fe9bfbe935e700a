/*
 * Runs dbt as a captured child process, with a spinner ticking every 100 ms until it exits, then
 * reports the outcome on the terminal and as a Status. A process that could not run and a process
 * that ran but failed take separate paths: only the second clears the spinner and prints dbt's
 * captured output.
 */
#include "dbt_utils/dbt_docs.hpp"

#include <chrono>
#include <string>
#include <utility>

#include "platform/process.hpp"
#include "platform/term/output.hpp"
#include "platform/term/spinner.hpp"
#include "platform/term/style.hpp"
#include "platform/utf8.hpp"

namespace dbt_utils {

namespace term = platform::term;

platform::Status run_dbt_docs_generate(const std::filesystem::path& project_dir) {
    const std::string dir = platform::utf8::lossy(project_dir.native());
    term::print_line(term::out("Running 'dbt docs generate' for project at: " + dir, term::dim));

    term::Spinner spinner;
    spinner.set_message("Executing dbt docs generate...");
    spinner.enable_steady_tick(std::chrono::milliseconds(100));

    // Blocks until dbt exits, with its stdout and stderr captured; the project directory is passed
    // in its native form, not as the lossy text used in messages.
    auto run = platform::process::run_captured("dbt", {"docs", "generate", "--project-dir", project_dir.native()});
    if (!run) {
        // The spinner's line stays standing as it was when dbt could not run.
        return platform::fail(
            std::move(run.error()).context("Failed to execute 'dbt docs generate' command for project: " + dir));
    }
    spinner.finish_and_clear();

    // The status text is taken before the branch because both the red report and the failure
    // message show it.
    const std::string status = run->status.to_string();
    if (run->status.success()) {
        term::print_line(term::out("✓ 'dbt docs generate' completed successfully.", term::green));
        return {};
    }
    term::eprint_line(term::err("✗ 'dbt docs generate' failed. Status: " + status + ".\nProject Path: " + dir +
                                    "\nStdout: " + platform::utf8::lossy(run->out) +
                                    "\nStderr: " + platform::utf8::lossy(run->err),
                                term::red));
    return platform::fail("'dbt docs generate' command failed with status: " + status);
}

}  // namespace dbt_utils
