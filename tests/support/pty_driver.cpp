/*
 * Runs a program on a pseudo-terminal and lets a test type into it, read what it prints, and
 * follow its stops and exit. The constructor prepares argv and environment, then forks with
 * forkpty. The child resets signals, changes directory, optionally redirects stdout to a file, and
 * execs the program, directly or under a small session leader that gives it job control. On the
 * test side, read_some is the single place output enters; it feeds both the raw output and the
 * screen model that wait_for, wait_for_screen and text read. status_ caches the exit once reaped,
 * and the destructor kills and reaps whatever is still running.
 */
#include "support/pty_driver.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/ansi.hpp"
#include "support/file_facts.hpp"

// The process environment, read by current_environment when the options give none.
extern char** environ;

namespace test_support {
namespace {

using Clock = std::chrono::steady_clock;

// The bytes a terminal sends for each key. Enter is a carriage return, and Backspace sends DEL.
std::string_view key_bytes(PtyKey key) {
    switch (key) {
        case PtyKey::Enter: return "\r";
        case PtyKey::Escape: return "\x1b";
        case PtyKey::CtrlC: return "\x03";
        case PtyKey::CtrlD: return "\x04";
        case PtyKey::Up: return "\x1b[A";
        case PtyKey::Down: return "\x1b[B";
        case PtyKey::Right: return "\x1b[C";
        case PtyKey::Left: return "\x1b[D";
        case PtyKey::Home: return "\x1b[H";
        case PtyKey::End: return "\x1b[F";
        case PtyKey::PageUp: return "\x1b[5~";
        case PtyKey::PageDown: return "\x1b[6~";
        case PtyKey::Space: return " ";
        case PtyKey::Backspace: return "\x7f";
        case PtyKey::Delete: return "\x1b[3~";
        case PtyKey::Tab: return "\t";
    }
    // Reached only for a value outside the listed enumerators. It then gives no bytes, so pressing
    // it types nothing.
    return "";
}

// Never negative: a deadline already passed gives zero, which poll treats as "do not wait".
std::chrono::milliseconds remaining(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

// The result is ignored, because callers run in a child about to exit with nothing else to report
// to.
void write_to_fd(int fd, std::string_view text) {
    const auto written = ::write(fd, text.data(), text.size());
    (void)written;
}

// A status from waitpid of a program that ended.
ExitStatus exit_status(int raw) {
    // A stopped status is neither exited nor signalled, so it would give code -1 and signal 0.
    // Callers pass this only statuses of programs that ended.
    ExitStatus status;
    status.exited = WIFEXITED(raw);
    status.code = status.exited ? WEXITSTATUS(raw) : -1;
    status.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    return status;
}

// Writes what failed and why, then ends the child.
[[noreturn]] void die(const char* what) {
    // strerror is read before the writes, since they may change errno. Exit code 127 follows the
    // shell's convention for a command that could not be run.
    const char* reason = std::strerror(errno);
    write_to_fd(STDERR_FILENO, what);
    write_to_fd(STDERR_FILENO, reason);
    write_to_fd(STDERR_FILENO, "\n");
    ::_exit(127);
}

// The session leader of PtyOptions::job_control: starts the program as a job
// in the terminal's foreground, stops whenever it stops and continues it once
// continued, and ends as it ends. Runs in a child forked from a test that may
// have threads, so async-signal-safe calls only.
[[noreturn]] void lead_job(char* const* argv, char* const* envp) {
    // The program runs in a grandchild with its own process group, which becomes the terminal's
    // foreground group. This leader stays in the session and mirrors the job's state to the test's
    // waitpid.
    const pid_t job = ::fork();
    if (job < 0) die("pty child: cannot fork: ");
    if (job == 0) {
        ::setpgid(0, 0);
        // A background process that takes the terminal's foreground is
        // stopped by SIGTTOU unless it ignores it.
        ::signal(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(STDIN_FILENO, ::getpid());
        ::signal(SIGTTOU, SIG_DFL);
        ::execvpe(argv[0], argv, envp);
        die("pty child: cannot run the program: ");
    }
    ::setpgid(job, job);  // whichever of the two runs first
    while (true) {
        int status = 0;
        // WUNTRACED also reports stops, not only exits.
        if (::waitpid(job, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            die("pty child: cannot wait for the program: ");
        }
        // The leader stops itself so the test sees a stop on its direct child. Once the test
        // continues the leader, the leader sends SIGCONT to the whole job group.
        if (WIFSTOPPED(status)) {
            ::raise(SIGSTOP);
            ::kill(-job, SIGCONT);
            continue;
        }
        if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
        // No core file is left when the leader re-raises the job's signal. The leader dies by that
        // same signal, so the test sees what ended the program. _exit with 128 plus the signal
        // runs only if the raise did not end the process.
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::raise(WTERMSIG(status));
        ::_exit(128 + WTERMSIG(status));
    }
}

}  // namespace

// Entries without "=" are skipped, and emplace keeps the first of any duplicate names.
std::map<std::string, std::string> current_environment() {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        env.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return env;
}

// Reads the settings of a freshly opened pseudo-terminal, so a test can compare the program's
// terminal mode after it exits with the defaults.
termios new_terminal_mode() {
    int master = -1;
    int program_side = -1;
    if (::openpty(&master, &program_side, nullptr, nullptr, nullptr) != 0) {
        throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
    }
    termios mode{};
    const int got = ::tcgetattr(program_side, &mode);
    // errno is saved before the closes, which may overwrite it.
    const int error = errno;
    ::close(program_side);
    ::close(master);
    if (got != 0) throw std::runtime_error(std::string("tcgetattr failed: ") + std::strerror(error));
    return mode;
}

PtyProcess::PtyProcess(PtyOptions options) : options_(std::move(options)), screen_(options_.columns) {
    if (options_.argv.empty()) throw std::runtime_error("PtyProcess: no program given");

    // Everything the child needs is prepared before the fork: after it, the
    // child may only make async-signal-safe calls.
    std::vector<std::string> env_strings;
    // options_.env replaces the whole environment when set; otherwise the test process's
    // environment is copied.
    for (const auto& [name, value] : options_.env ? *options_.env : current_environment()) {
        env_strings.push_back(name + "=" + value);
    }
    std::vector<char*> argv;
    // These pointers point into options_.argv and env_strings, which both outlive the fork, so the
    // child may pass them to exec.
    for (auto& arg : options_.argv) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : env_strings) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // cwd and the stdout path are copied into plain strings now, because the child may not
    // allocate.
    const std::string cwd = options_.cwd.string();
    const std::string stdout_path = options_.stdout_file ? options_.stdout_file->string() : std::string();
    const bool job_control = options_.job_control;

    // The window size is set before the program starts, so its first size query already sees rows
    // by columns.
    winsize size{};
    size.ws_row = options_.rows;
    size.ws_col = options_.columns;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) throw std::runtime_error(std::string("forkpty failed: ") + std::strerror(errno));
    if (pid == 0) {
        // Every signal at its default action and none blocked, as a shell on
        // a terminal starts a program, whatever the test runner ignores.
        for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // An empty cwd keeps the test's working directory.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) die("pty child: cannot change directory: ");
        if (!stdout_path.empty()) {
            // stdout goes to the file while stdin and stderr stay on the terminal, so a test can
            // check piped output and the terminal at once.
            const int fd = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) die("pty child: cannot open the stdout file: ");
            ::close(fd);
        }
        if (job_control) lead_job(argv.data(), envp.data());
        ::execvpe(argv[0], argv.data(), envp.data());
        die("pty child: cannot run the program: ");
    }
    pid_ = pid;
    master_ = master;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
}

// Only a process not yet reaped is killed. Under job control the foreground group is the job, not
// the leader, so it is killed separately and does not outlive the leader.
PtyProcess::~PtyProcess() {
    if (pid_ > 0 && !status_) {
        if (options_.job_control && master_ >= 0) {
            const pid_t job = ::tcgetpgrp(master_);
            if (job > 0 && job != pid_) ::kill(-job, SIGKILL);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
}

// Returns true when bytes arrived or the read was interrupted, false on timeout or at end of file.
// Output goes both to the raw text and to the screen model.
bool PtyProcess::read_some(std::chrono::milliseconds timeout) {
    if (eof_ || master_ < 0) return false;
    pollfd watch{master_, POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(timeout.count()));
    if (ready <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
        output_.append(buffer, static_cast<size_t>(n));
        screen_.feed(std::string_view(buffer, static_cast<size_t>(n)));
        return true;
    }
    // EINTR and EAGAIN count as progress, so callers loop again before the deadline.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    // Linux reports EIO once the program's side of the terminal is closed.
    eof_ = true;
    return false;
}

std::string PtyProcess::text() const { return strip_ansi(output_); }

// Each match moves matched_ past it, so successive waits must appear in order. After "Name:"
// matches, a second wait for "Name:" needs a new occurrence.
testing::AssertionResult PtyProcess::wait_for(std::string_view wanted, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        const std::string seen = text();
        const size_t found = seen.find(wanted, matched_);
        if (found != std::string::npos) {
            matched_ = found + wanted.size();
            return testing::AssertionSuccess();
        }
        if (eof_ || Clock::now() >= deadline) {
            return testing::AssertionFailure() << (eof_ ? "the program closed the terminal" : "timed out")
                                               << " waiting for \"" << wanted << "\"; seen since the last match:\n"
                                               << seen.substr(std::min(matched_, seen.size()));
        }
        read_some(remaining(deadline));
    }
}

// Looks at the current screen contents, not the output stream. It does not advance matched_, and
// text since overwritten no longer matches.
testing::AssertionResult PtyProcess::wait_for_screen(std::string_view wanted, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        const std::string shown = screen_.text();
        if (shown.find(wanted) != std::string::npos) return testing::AssertionSuccess();
        if (eof_ || Clock::now() >= deadline) {
            return testing::AssertionFailure() << (eof_ ? "the program closed the terminal" : "timed out")
                                               << " waiting for \"" << wanted << "\" on the screen:\n"
                                               << shown;
        }
        read_some(remaining(deadline));
    }
}

void PtyProcess::type(std::string_view text, std::chrono::milliseconds timeout) {
    if (master_ < 0) return;
    const auto deadline = Clock::now() + timeout;
    // The program may draw while it reads, and stop reading while its output
    // waits to be read: what it writes is read as the text goes in, as a
    // terminal would. Writes take what the terminal has room for.
    const int flags = ::fcntl(master_, F_GETFL);
    ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    while (!text.empty() && Clock::now() < deadline) {
        pollfd watch{master_, POLLIN | POLLOUT, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(remaining(deadline).count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const bool readable = (watch.revents & POLLIN) != 0;
        // Output is drained whenever it is ready, so a program blocked on writing can return to
        // reading input.
        if (readable) read_some(std::chrono::milliseconds(0));
        if ((watch.revents & POLLOUT) != 0) {
            const ssize_t n = ::write(master_, text.data(), text.size());
            if (n > 0) text.remove_prefix(static_cast<size_t>(n));
            // Stops on a real write error. Unwritten text is dropped when time runs out.
            if (n < 0 && errno != EINTR && errno != EAGAIN) break;
        } else if (!readable) {
            // Neither readable nor writable yet poll reported an event, so the terminal is gone.
            break;  // hung up
        }
    }
    ::fcntl(master_, F_SETFL, flags);
}

void PtyProcess::press(PtyKey key) { type(key_bytes(key)); }

// Closing the master hangs up the terminal for the program. Later reads and writes do nothing.
void PtyProcess::close() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    eof_ = true;
}

// On failure the zeroed mode is returned after a failure is recorded.
termios PtyProcess::terminal_mode() const {
    termios mode{};
    // Calls made on the test's side of a pseudo-terminal act on the program's side.
    if (::tcgetattr(master_, &mode) != 0) ADD_FAILURE() << "tcgetattr: " << std::strerror(errno);
    return mode;
}

void PtyProcess::set_terminal_mode(const termios& mode) {
    if (::tcsetattr(master_, TCSANOW, &mode) != 0) ADD_FAILURE() << "tcsetattr: " << std::strerror(errno);
}

// Writes through the program's side of the terminal, so the text reaches the test side as though
// the program had printed it.
void PtyProcess::write_to_terminal(std::string_view text) {
    std::array<char, 128> name{};
    if (const int error = ::ptsname_r(master_, name.data(), name.size()); error != 0) {
        ADD_FAILURE() << "ptsname_r: " << std::strerror(error);
        return;
    }
    // Not made this process's controlling terminal: it only writes there.
    const int fd = ::open(name.data(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << "cannot open " << name.data() << ": " << std::strerror(errno);
        return;
    }
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ADD_FAILURE() << "cannot write to the terminal: " << std::strerror(errno);
            break;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    ::close(fd);
}

// The foreground group is the terminal's current job. A negative pid in kill signals the whole
// group.
void PtyProcess::signal_foreground(int signal) {
    const pid_t group = ::tcgetpgrp(master_);
    if (group <= 0 || ::kill(-group, signal) != 0)
        ADD_FAILURE() << "cannot signal the foreground: " << std::strerror(errno);
}

// Under job control, the stop seen here is the leader's own stop, which mirrors the job's.
testing::AssertionResult PtyProcess::wait_stopped(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!status_) {
        int raw = 0;
        const pid_t done = ::waitpid(pid_, &raw, WNOHANG | WUNTRACED);
        if (done == pid_ && WIFSTOPPED(raw)) {
            // What it wrote before it stopped reaches this side a moment later.
            while (read_some(std::chrono::milliseconds(100))) {
            }
            return testing::AssertionSuccess();
        }
        // An exit is cached in status_, so a later wait_exit returns it without waiting again.
        if (done == pid_) {
            status_ = exit_status(raw);
            break;
        }
        if (done < 0 && errno != EINTR) return testing::AssertionFailure() << "waitpid: " << std::strerror(errno);
        if (Clock::now() >= deadline)
            return testing::AssertionFailure() << "timed out waiting for a stop; seen:\n" << text();
        // Output read meanwhile keeps a program that writes from blocking.
        if (!read_some(std::chrono::milliseconds(5))) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Reached only after the loop sees an exit, in this call or an earlier one.
    return testing::AssertionFailure() << "the program ended instead of stopping; seen:\n" << text();
}

// Only the direct child is continued. Under job control, the leader then continues its job.
void PtyProcess::resume() {
    if (::kill(pid_, SIGCONT) != 0) ADD_FAILURE() << "cannot continue the program: " << std::strerror(errno);
}

// Output is drained until end of file before reaping, so a program writing at exit is not stuck on
// a full terminal. Time spent draining counts against the same timeout.
std::optional<ExitStatus> PtyProcess::wait_exit(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    const auto deadline = Clock::now() + timeout;
    while (!eof_ && Clock::now() < deadline) read_some(remaining(deadline));
    while (true) {
        int raw = 0;
        const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            status_ = exit_status(raw);
            return status_;
        }
        // nullopt means the program may still be running, so status_ stays empty and the
        // destructor will kill it.
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Empty when stdout was not redirected, and also when the file cannot be read.
std::string PtyProcess::stdout_text() const {
    if (!options_.stdout_file) return {};
    return file_content(*options_.stdout_file);
}

}  // namespace test_support
