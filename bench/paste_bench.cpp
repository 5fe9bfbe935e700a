// A long answer pasted at a question: the prompts run on a pseudo-terminal
// (this program forks itself), a text question, then a password question,
// then a last one. Each paste (N characters and Enter, written as fast as the
// terminal takes them) is timed from its first byte until the next question
// shows; the bytes drawn on the terminal meanwhile are counted. Target: the
// next question within one second at 100,000 characters.
//
// Usage: paste_bench [N...]   (10000 and 100000 by default)
// KIVI_BENCH_RUNS sets the number of rounds (3 by default); times are the
// best of the rounds.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/term/output.hpp"
#include "platform/term/prompt.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultRounds = 3;
constexpr double kTargetSeconds = 1.0;
constexpr std::string_view kTextQuestion = "Paste the name:";
constexpr std::string_view kPasswordQuestion = "Paste the secret:";
constexpr std::string_view kLastQuestion = "Done?";

// The child: the three questions, then the lengths of the answers.
int ask() {
    namespace term = platform::term;
    auto name = term::text(std::string(kTextQuestion));
    if (!name) return 1;
    auto secret = term::password(std::string(kPasswordQuestion));
    if (!secret) return 1;
    auto done = term::confirm(std::string(kLastQuestion), true);
    if (!done) return 1;
    term::print_line("lengths " + std::to_string(name->size()) + " " + std::to_string(secret->size()));
    return 0;
}

// N characters, mostly ASCII with a Chinese one now and then, as a user's
// paste may hold.
std::string paste_of(size_t characters) {
    std::string text;
    text.reserve(characters + characters / 5);
    for (size_t i = 0; i < characters; ++i) text += i % 10 == 9 ? "数" : std::string(1, static_cast<char>('a' + i % 9));
    return text;
}

struct Terminal {
    pid_t pid = -1;
    int master = -1;
    std::string output;
    size_t searched = 0;  // output before this holds no wanted text

    // Reads what the terminal shows, waiting at most timeout_ms; false once it is closed.
    bool read_some(int timeout_ms) {
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, timeout_ms) <= 0) return true;
        char buffer[65536];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) return false;  // EIO once the child has closed the terminal
        output.append(buffer, static_cast<size_t>(n));
        return true;
    }

    // Waits until `wanted` shows after what was searched before.
    bool wait_for(std::string_view wanted, std::chrono::seconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (Clock::now() < deadline) {
            const size_t found = output.find(wanted, searched);
            if (found != std::string::npos) {
                searched = found + wanted.size();
                return true;
            }
            searched = std::max(searched, output.size() >= wanted.size() ? output.size() - wanted.size() : 0);
            if (!read_some(100)) return false;
        }
        return false;
    }

    // Writes all of `text` while reading what the terminal shows, as a
    // terminal emulator does: the program may draw while it reads.
    bool type(std::string_view text) {
        while (!text.empty()) {
            pollfd fd{master, POLLIN | POLLOUT, 0};
            if (::poll(&fd, 1, 10000) <= 0) return false;
            if ((fd.revents & POLLIN) != 0 && !read_some(0)) return false;
            if ((fd.revents & POLLOUT) != 0) {
                const ssize_t n = ::write(master, text.data(), text.size());
                if (n > 0) text.remove_prefix(static_cast<size_t>(n));
            }
        }
        return true;
    }
};

struct Phase {
    double seconds = 0;
    size_t drawn = 0;  // bytes written to the terminal
};

struct Round {
    Phase text;
    Phase password;
    bool ok = false;
};

Round run_round(const char* self, size_t characters) {
    Round round;
    Terminal terminal;
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 120;
    terminal.pid = ::forkpty(&terminal.master, nullptr, nullptr, &size);
    if (terminal.pid < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    if (terminal.pid == 0) {
        ::setenv("NO_COLOR", "1", 1);
        ::setenv("TERM", "xterm", 1);
        ::execl(self, self, "--ask", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::fcntl(terminal.master, F_SETFL, ::fcntl(terminal.master, F_GETFL) | O_NONBLOCK);
    const std::string paste = paste_of(characters) + "\r";
    const auto timeout = std::chrono::seconds(600);

    const auto timed_paste = [&](std::string_view next_question, Phase& phase) {
        const size_t before = terminal.output.size();
        const auto start = Clock::now();
        if (!terminal.type(paste) || !terminal.wait_for(next_question, timeout)) return false;
        phase.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        phase.drawn = terminal.output.size() - before;
        return true;
    };
    round.ok = terminal.wait_for(kTextQuestion, timeout) && timed_paste(kPasswordQuestion, round.text) &&
               timed_paste(kLastQuestion, round.password) && terminal.type("\r") &&
               terminal.wait_for("lengths " + std::to_string(paste.size() - 1), timeout);
    if (!round.ok) ::kill(terminal.pid, SIGKILL);
    while (terminal.read_some(100)) {
    }
    int status = 0;
    ::waitpid(terminal.pid, &status, 0);
    ::close(terminal.master);
    round.ok = round.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return round;
}

int rounds() {
    const char* text = std::getenv("KIVI_BENCH_RUNS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : kDefaultRounds;
}

// One result line in the form of bench/lib/measure.bash's rows, also added to
// the file named by BENCH_ROWS for scripts/bench's summary.
void row(const std::string& what, double seconds) {
    char kivi[32];
    std::snprintf(kivi, sizeof kivi, "%.3f s", seconds);
    const double ratio = seconds / kTargetSeconds;
    char line[512];
    std::snprintf(line, sizeof line, "%-44s kivi %-12s %-40s ratio %-7.3f target <= %-5.1f %s", what.c_str(), kivi,
                  "next question within 1 s", ratio, 1.0, ratio <= 1.0 ? "met" : "MISSED");
    std::printf("%s\n", line);
    if (const char* rows = std::getenv("BENCH_ROWS")) std::ofstream(rows, std::ios::app) << line << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "--ask") return ask();
    std::vector<size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::stoul(argv[i]));
    if (sizes.empty()) sizes = {10000, 100000};

    const int n = rounds();
    int failures = 0;
    for (const size_t characters : sizes) {
        std::vector<Round> results;
        for (int i = 0; i < n; ++i) {
            results.push_back(run_round("/proc/self/exe", characters));
            if (!results.back().ok) ++failures;
        }
        const auto best = [&](auto member) {
            double seconds = 1e9;
            size_t drawn = 0;
            for (const Round& r : results) {
                if ((r.*member).seconds < seconds) {
                    seconds = (r.*member).seconds;
                    drawn = (r.*member).drawn;
                }
            }
            return Phase{seconds, drawn};
        };
        const Phase text = best(&Round::text);
        const Phase password = best(&Round::password);
        std::printf(
            "%zu characters pasted, best of %d rounds: text %.4f s (%.2f MB drawn), password %.4f s (%.2f MB drawn)\n",
            characters, n, text.seconds, static_cast<double>(text.drawn) / 1e6, password.seconds,
            static_cast<double>(password.drawn) / 1e6);
        row("paste " + std::to_string(characters) + " characters, text question", text.seconds);
        row("paste " + std::to_string(characters) + " characters, password question", password.seconds);
    }
    if (failures) std::printf("%d rounds failed\n", failures);
    return failures ? 1 : 0;
}
