/*
 * Runs a program as a child process and captures its standard output and standard error through
 * two pipes. run_captured opens both pipes close-on-exec, has posix_spawnp copy their write ends
 * onto descriptors 1 and 2, and builds a null-terminated argv with the program's name first. It
 * then gives up its own write ends so end-of-file can arrive, reads both pipes to their ends with
 * drain, and reaps the child with wait_for. The raw wait status is turned into an ExitStatus.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/error.hpp"
#include "platform/unique_fd.hpp"

// posix_spawnp takes the environment explicitly; passing environ gives the child the caller's own.
extern char** environ;

namespace platform::process {
namespace {

// The read end stays with this process; the write end is handed to the child as its stdout or
// stderr.
struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

Status open_pipe(Pipe& p) {
    int fds[2];
    // O_CLOEXEC is set when the pipe is created, so a program spawned meanwhile does not inherit
    // these descriptors; only the dup2 copies survive exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) return fail(os_error(errno));
    p.read.reset(fds[0]);
    p.write.reset(fds[1]);
    return {};
}

// Owns one posix_spawn_file_actions_t and destroys it only if init succeeded, so ok() must be
// checked before get() is used; it is not copyable so it is destroyed exactly once.
class FileActions {
public:
    FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions() {
        if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_ = false;
};

// Reads both pipes until each has reached its end. poll() tells which one has
// data, so neither can fill up while the other is waited on.
Status drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
    std::array<std::string*, 2> sinks{&out, &err};
    std::array<char, 65536> buffer;
    // Counts the pipes not yet at their end; the loop stops when both have ended.
    int open_count = 2;
    while (open_count > 0) {
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return fail(os_error(errno));
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            // A hang-up also sets revents; the read then returns what is left and finally 0, which
            // closes that slot below.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                return fail(os_error(errno));
            }
            if (n == 0) {
                fds[i].fd = -1;  // poll() skips negative descriptors
                --open_count;
                continue;
            }
            sinks[i]->append(buffer.data(), static_cast<size_t>(n));
        }
    }
    return {};
}

// Retries waitpid when a signal interrupts it and returns the raw status for the W macros.
Result<int> wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return fail(os_error(errno));
    }
    return status;
}

}  // namespace

std::string ExitStatus::to_string() const {
    if (exited) return "exit status: " + std::to_string(code);
    std::string text = "signal: " + std::to_string(signal);
    // sigabbrev_np gives the name without "SIG", or null for an unknown number: 9 gives "signal: 9
    // (SIGKILL)".
    if (const char* abbrev = ::sigabbrev_np(signal)) text += std::string(" (SIG") + abbrev + ")";
    if (core_dumped) text += " (core dumped)";
    return text;
}

Result<Output> run_captured(std::string_view program, const std::vector<std::string>& args) {
    Pipe out_pipe, err_pipe;
    if (auto ok = open_pipe(out_pipe); !ok) return fail(ok.error());
    if (auto ok = open_pipe(err_pipe); !ok) return fail(ok.error());

    FileActions actions;
    // Initialisation fails only for want of memory, so ENOMEM stands for it.
    if (!actions.ok()) return fail(os_error(ENOMEM));
    // dup2 onto 1 and 2 clears close-on-exec there; every other descriptor of
    // the pipes is closed by exec.
    if (int rc = ::posix_spawn_file_actions_adddup2(actions.get(), out_pipe.write.get(), STDOUT_FILENO); rc != 0) {
        return fail(os_error(rc));
    }
    if (int rc = ::posix_spawn_file_actions_adddup2(actions.get(), err_pipe.write.get(), STDERR_FILENO); rc != 0) {
        return fail(os_error(rc));
    }

    const std::string program_name(program);
    std::vector<char*> argv;
    // Two more than the arguments: argv[0] and the closing null pointer.
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program_name.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    // The spawn functions return the error number rather than setting errno.
    if (int rc = ::posix_spawnp(&pid, program_name.c_str(), actions.get(), nullptr, argv.data(), environ); rc != 0) {
        return fail(os_error(rc));
    }
    // Only the child writes now: its ends closing is how the reads see the end.
    out_pipe.write.reset();
    err_pipe.write.reset();

    Output output;
    auto drained = drain(out_pipe.read.get(), err_pipe.read.get(), output.out, output.err);
    // Closing our ends first lets a child still writing see a broken pipe
    // rather than block, so the wait below ends.
    out_pipe.read.reset();
    err_pipe.read.reset();
    // The child is waited for even when draining failed, so it is always reaped; the drain error
    // is reported first.
    auto status = wait_for(pid);
    if (!drained) return fail(drained.error());
    if (!status) return fail(status.error());

    if (WIFEXITED(*status)) {
        output.status.exited = true;
        output.status.code = WEXITSTATUS(*status);
    } else if (WIFSIGNALED(*status)) {
        output.status.signal = WTERMSIG(*status);
        output.status.core_dumped = WCOREDUMP(*status);
    }
    return output;
}

}  // namespace platform::process
