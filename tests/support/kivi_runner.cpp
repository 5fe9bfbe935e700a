/*
 * Starts kivi or any other program as a child with a fixed environment, working directory,
 * optional stdin text and a time limit, and collects stdout, stderr, exit status or signal. Each
 * run builds argv and envp, spawns through posix_spawn with three pipes, pumps input and output
 * with poll until both outputs close, then waits for the child, killing it at the deadline. The
 * runner also owns a temporary home and project directory and offers file helpers that resolve
 * relative paths inside the project. expect_run checks a whole run's outcome at once.
 */
#include "support/kivi_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "support/bounded_child.hpp"
#include "support/file_facts.hpp"
#include "support/text_match.hpp"

#ifndef KIVI_BINARY
#error "KIVI_BINARY must name the built kivi program"
#endif

namespace kivi_test {
namespace {

// The variables a child may inherit from the test process: the sanitizer
// settings, so a sanitizer build reports in the child as it does here.
constexpr std::array kPassedThrough = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

// Turns the current errno into an exception, so it must be called before anything else can change
// errno.
[[noreturn]] void fail_system(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// Writing to a child that has closed its stdin must not end the test process.
void ignore_sigpipe_once() {
    // Ignoring SIGPIPE makes a write to a child that has closed its stdin fail with EPIPE instead
    // of ending the test process. call_once keeps this to a single signal() call even when runs
    // happen on several threads.
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

// Owns the two ends of a pipe and closes whatever is still open when destroyed. O_CLOEXEC keeps
// these ends out of other programs the test starts, whose copies would keep a pipe open and delay
// end of file.
class Pipe {
public:
    Pipe() {
        if (::pipe2(fds_.data(), O_CLOEXEC) != 0) fail_system("pipe2");
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int read_end() const { return fds_[0]; }
    int write_end() const { return fds_[1]; }
    void close_read() { close_fd(fds_[0]); }
    void close_write() { close_fd(fds_[1]); }

private:
    // Sets the descriptor to -1 after closing, so closing an end twice, or again in the
    // destructor, does nothing.
    static void close_fd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    std::array<int, 2> fds_{-1, -1};
};

void set_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) fail_system("fcntl");
}

// The pointers point into `strings`, so those strings must outlive the result and not be resized
// meanwhile. The trailing null ends the list, as exec expects.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Starts the program with stdin from the given pipe (or /dev/null), stdout and
// stderr into the two pipes, in the working directory, with default signal
// handling and an empty signal mask.
pid_t spawn(const std::string& program, std::vector<std::string> argv, std::vector<std::string> envp,
            const std::filesystem::path& working_dir, Pipe* in, Pipe& out, Pipe& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in != nullptr) {
        // dup2 onto fds 0, 1 and 2 clears close-on-exec on the copies, so the child keeps them
        // while the original pipe ends close at exec.
        posix_spawn_file_actions_adddup2(&actions, in->read_end(), STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out.write_end(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write_end(), STDERR_FILENO);
    // addchdir_np is a glibc extension. The directory change happens in the child before exec,
    // leaving the test process's own directory untouched.
    posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // The test process ignores SIGPIPE, and ignored signals stay ignored across exec. Resetting it
    // gives the child the default action a program started from a shell would have.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t empty;
    sigemptyset(&empty);
    posix_spawnattr_setsigmask(&attributes, &empty);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    auto argv_c = c_strings(argv);
    auto envp_c = c_strings(envp);
    pid_t pid = -1;
    // argv and envp are taken by value, so the strings behind argv_c and envp_c live until this
    // call returns.
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv_c.data(), envp_c.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        // posix_spawn returns its error instead of setting errno, so it is copied into errno for
        // fail_system to report.
        errno = rc;
        fail_system("cannot start " + program);
    }
    return pid;
}

// Reads both output pipes and feeds stdin at the same time, so that no side
// blocks on a full pipe; stops at end of output or at the deadline.
bool pump(Pipe* in, const std::string& input, Pipe& out, Pipe& err, RunResult& result,
          std::chrono::steady_clock::time_point deadline) {
    size_t written = 0;
    bool out_open = true, err_open = true, in_open = in != nullptr;
    // With empty input, stdin is closed at once so the child reads end of file instead of waiting.
    if (in_open && input.empty()) {
        in->close_write();
        in_open = false;
    }
    std::array<char, 65536> buffer;
    while (out_open || err_open) {
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The deadline is checked at the top of each round. A false return means output was still
        // open when time ran out.
        if (remaining.count() <= 0) return false;

        std::vector<pollfd> fds;
        if (out_open) fds.push_back({out.read_end(), POLLIN, 0});
        if (err_open) fds.push_back({err.read_end(), POLLIN, 0});
        if (in_open) fds.push_back({in->write_end(), POLLOUT, 0});
        const int ready =
            ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(remaining.count(), 1000)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            fail_system("poll");
        }
        for (const pollfd& p : fds) {
            if (p.revents == 0) continue;
            if (in_open && p.fd == in->write_end()) {
                const ssize_t n = ::write(p.fd, input.data() + written, input.size() - written);
                if (n > 0) written += static_cast<size_t>(n);
                // The write end is closed once all input is written, on a real write error (EPIPE
                // from a child that closed stdin, say), or when poll reports an error or hang-up.
                // This gives the child end of file either way.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size() ||
                    (p.revents & (POLLERR | POLLHUP))) {
                    in->close_write();
                    in_open = false;
                }
                continue;
            }
            const bool is_out = p.fd == out.read_end();
            const ssize_t n = ::read(p.fd, buffer.data(), buffer.size());
            // A zero read is end of file on that stream. EAGAIN and EINTR mean nothing to read
            // yet, so the stream stays watched.
            if (n > 0) {
                (is_out ? result.out : result.err).append(buffer.data(), static_cast<size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                (is_out ? out_open : err_open) = false;
            }
        }
    }
    return true;
}

}  // namespace

// working_dir_ is initialised from project_, which works only because project_ is declared before
// working_dir_.
KiviRunner::KiviRunner() : home_("kivi-home"), project_("kivi-project"), working_dir_(project_.path()) {
    // Only /usr/bin and /bin are on PATH, so a test's fake programs are found only through
    // prepend_path.
    env_["PATH"] = "/usr/bin:/bin";
    env_["HOME"] = home_.path().string();
    env_["LANG"] = "C.UTF-8";
    env_["NO_COLOR"] = "1";
    for (const char* name : kPassedThrough) {
        // Sanitizer variables are copied only when set in the test process, so unset ones stay
        // absent.
        if (const char* value = std::getenv(name)) env_[name] = value;
    }
}

void KiviRunner::set_env(const std::string& name, const std::string& value) { env_[name] = value; }

void KiviRunner::unset_env(const std::string& name) { env_.erase(name); }

void KiviRunner::enable_color() {
    env_.erase("NO_COLOR");
    env_["CLICOLOR_FORCE"] = "1";
}

void KiviRunner::prepend_path(const std::filesystem::path& dir) {
    const auto current = env_.find("PATH");
    // With PATH "/usr/bin:/bin" and dir "/tmp/fake", PATH becomes "/tmp/fake:/usr/bin:/bin". An
    // absent or empty PATH becomes just the directory, with no trailing colon.
    env_["PATH"] = dir.string() + (current == env_.end() || current->second.empty() ? "" : ":" + current->second);
}

RunResult KiviRunner::run(const std::vector<std::string>& args) const { return run_program(KIVI_BINARY, args); }

RunResult KiviRunner::run_with_address_space_limit(const std::vector<std::string>& args, std::size_t bytes) const {
    std::vector<std::string> argv = {KIVI_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    // The returned argv may differ from the one passed in, so its first element, not KIVI_BINARY,
    // is started as the program.
    argv = test_support::with_address_space_limit(std::move(argv), bytes);
    return run_program(argv.front(), std::vector<std::string>(argv.begin() + 1, argv.end()));
}

RunResult KiviRunner::run_program(const std::string& program, const std::vector<std::string>& args) const {
    ignore_sigpipe_once();
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp;
    // env_ is a std::map, so the child's environment is always in name order.
    for (const auto& [name, value] : env_) envp.push_back(name + "=" + value);

    Pipe out, err;
    std::optional<Pipe> in;
    if (stdin_text_) in.emplace();
    // stdin gets a pipe only when set_stdin was called. Otherwise it reads /dev/null, so a program
    // that prompts sees end of file rather than hanging.
    const pid_t pid = spawn(program, std::move(argv), std::move(envp), working_dir_, in ? &*in : nullptr, out, err);
    // Keep only our ends, so end of output is seen when the child exits.
    out.close_write();
    err.close_write();
    set_nonblocking(out.read_end());
    set_nonblocking(err.read_end());
    if (in) {
        in->close_read();
        set_nonblocking(in->write_end());
    }

    RunResult result;
    // One deadline covers both pumping and waiting, so a run never takes much longer than timeout_
    // in total.
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    bool finished = pump(in ? &*in : nullptr, stdin_text_.value_or(""), out, err, result, deadline);
    int wait_status = 0;
    // The child may outlive its output streams; it still gets only until the deadline.
    while (finished) {
        const pid_t waited = ::waitpid(pid, &wait_status, WNOHANG);
        if (waited == pid) break;
        if (waited < 0 && errno != EINTR) fail_system("waitpid");
        if (std::chrono::steady_clock::now() >= deadline) {
            finished = false;
        } else {
            ::usleep(5000);
        }
    }
    if (!finished) {
        // On timeout the child is killed with SIGKILL and reaped, so no zombie or stray process
        // survives the run. Its status then shows signal 9 and timed_out is set.
        result.timed_out = true;
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, &wait_status, 0) < 0) {
            if (errno != EINTR) fail_system("waitpid");
        }
    }
    // status stays -1 for a child ended by a signal, and signal stays 0 for one that exited.
    if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
    return result;
}

std::filesystem::path KiviRunner::path(const std::filesystem::path& relative) const {
    // An absolute path passes through untouched, even one outside the project.
    return relative.is_absolute() ? relative : project() / relative;
}

void KiviRunner::write_file(const std::filesystem::path& file, std::string_view content) const {
    const auto target = path(file);
    // A bare file name has no parent path, so nothing is created for it.
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
    std::ofstream stream(target, std::ios::binary | std::ios::trunc);
    stream.write(content.data(), static_cast<std::streamsize>(content.size()));
    // The check after write catches both a failed open and a failed write.
    if (!stream) throw std::runtime_error("cannot write " + target.string());
}

std::string KiviRunner::read_file(const std::filesystem::path& file) const {
    const auto target = path(file);
    // An unreadable file records a non-fatal failure and returns an empty string, so the test
    // continues.
    auto content = test_support::read_whole_file(target);
    if (!content) {
        ADD_FAILURE() << "cannot read " << target;
        return {};
    }
    return std::move(*content);
}

bool KiviRunner::exists(const std::filesystem::path& file) const {
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling symlink still counts as existing. Errors
    // are treated as "does not exist".
    return std::filesystem::exists(std::filesystem::symlink_status(path(file), ignored));
}

void KiviRunner::copy_into_project(const std::filesystem::path& source,
                                   const std::filesystem::path& destination) const {
    const auto target = path(destination);
    // A directory source copies into target itself. A file source gets its parent directories
    // created first, since the copy does not create them.
    if (std::filesystem::is_directory(source)) {
        std::filesystem::create_directories(target);
    } else if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path());
    }
    // Files already in the project are overwritten, and directories are copied recursively.
    std::filesystem::copy(source, target,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

std::string KiviRunner::at_project(std::string text) const {
    // Every "{P}" becomes the project directory's absolute path, since temporary directories
    // differ on each run.
    return replace_all(std::move(text), "{P}", project().string());
}

// All four expectations are non-fatal, so one mismatch still reports the others.
void expect_run(const RunResult& result, const std::string& out, const std::string& err, int status) {
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, out);
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(result.status, status);
}

}  // namespace kivi_test
