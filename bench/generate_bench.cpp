// `kivi generate` on a large project: a catalog of 5,000 models with 50
// columns each and their SQL files. The built program runs on a
// pseudo-terminal and is told not to run dbt; the whole run, start to exit, is
// set against the time /usr/bin/python3's json.load needs just to load the
// same catalog. Two kinds of run: every semantic model new, and every one
// already there (each file read back and left as it is). Reports the ratios
// of wall time to python's load and of peak resident memory to the catalog's
// size, against the targets below.
//
// Usage: generate_bench [KIVI_PROGRAM]   (the built kivi by default)
// KIVI_BENCH_RUNS sets the number of rounds (5 by default); with
// KEEP_BENCH_DIR set the generated project is kept for a look.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dbt_utils/catalog.hpp"
#include "synthetic_catalog.hpp"

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kModels = 5000;
constexpr std::size_t kColumns = 50;
constexpr int kDefaultRounds = 5;
// Targets: the whole run at most this share of python's load alone, and peak
// memory at most this multiple of the catalog's size.
constexpr double kTimeRatioTarget = 0.6;
constexpr double kMemoryRatioTarget = 2.0;

void write_file(const stdfs::path& path, const std::string& text) {
    stdfs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The project: kiv.yml, dbt_project.yml, the catalog and one SQL file per model.
void make_project(const stdfs::path& dir, const std::string& catalog_text) {
    write_file(dir / "kiv.yml", "projects:\n  - name: shop\n    schema: analytics\n    model_paths: [models]\n");
    write_file(dir / "dbt_project.yml", "name: shop\nmodel-paths: [models]\n");
    write_file(dir / "target" / "catalog.json", catalog_text);
    auto catalog = dbt_utils::parse_catalog(catalog_text);
    if (!catalog) {
        std::fprintf(stderr, "synthetic catalog does not decode: %s\n", catalog.error().text().c_str());
        std::exit(1);
    }
    std::size_t n = 0;
    for (const auto& [id, node] : catalog->nodes) {
        const std::string name = id.substr(id.rfind('.') + 1);
        write_file(dir / "models" / ("group_" + std::to_string(n++ % 25)) / (name + ".sql"), "select 1\n");
    }
}

// Runs the program on a pseudo-terminal in dir, answers "n" to the question
// and reads everything until it exits. Gives the wall time and the status.
struct Run {
    double seconds = 0;  // wall time
    double cpu = 0;      // user and system time of the program
    double peak_mb = 0;  // peak resident memory of the program
    int status = -1;
    std::string output;
};

Run run_on_pty(const std::string& program, const stdfs::path& dir) {
    Run run;
    const auto start = Clock::now();
    int master = -1;
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 200;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        // stdout to a file: the benchmark measures the run, not the terminal.
        const int out = ::open("bench-stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) ::dup2(out, STDOUT_FILENO);
        ::setenv("NO_COLOR", "1", 1);
        ::setenv("TERM", "xterm", 1);
        ::execl(program.c_str(), program.c_str(), "generate", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    bool answered = false;
    char buffer[65536];
    while (true) {
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, 60000) <= 0) break;
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the child has closed the terminal
        run.output.append(buffer, static_cast<std::size_t>(n));
        if (!answered && run.output.find("(Y/n)") != std::string::npos) {
            const char answer[] = "n\r";
            if (::write(master, answer, 2) != 2) break;
            answered = true;
        }
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    ::close(master);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// json.load alone, timed inside Python (interpreter start-up not counted):
// wall time and the process's CPU time.
struct Timing {
    double seconds = 0;
    double cpu = 0;
};

Timing python_json_load(const stdfs::path& catalog) {
    const std::string command =
        "/usr/bin/python3 -c 'import json, sys, time\n"
        "with open(sys.argv[1]) as f:\n"
        "    t = time.perf_counter(); c = time.process_time(); json.load(f)\n"
        "    print(time.perf_counter() - t, time.process_time() - c)' '" +
        catalog.string() + "'";
    Timing timing{-1, -1};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return timing;
    if (std::fscanf(pipe, "%lf %lf", &timing.seconds, &timing.cpu) != 2) timing = Timing{-1, -1};
    ::pclose(pipe);
    return timing;
}

std::size_t count_yml(const stdfs::path& dir) {
    std::size_t n = 0;
    for (const auto& entry : stdfs::recursive_directory_iterator(dir / "models")) {
        if (entry.path().extension() == ".yml") ++n;
    }
    return n;
}

void remove_yml(const stdfs::path& dir) {
    std::vector<stdfs::path> files;
    for (const auto& entry : stdfs::recursive_directory_iterator(dir / "models")) {
        if (entry.path().extension() == ".yml") files.push_back(entry.path());
    }
    for (const auto& file : files) stdfs::remove(file);
}

double best(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }
double worst(const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); }

int rounds() {
    const char* text = std::getenv("KIVI_BENCH_RUNS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : kDefaultRounds;
}

// One result line in the form of bench/lib/measure.bash's rows, also added to
// the file named by BENCH_ROWS for scripts/bench's summary.
void row(const std::string& what, const std::string& kivi, const std::string& reference, double ratio, double target) {
    char line[512];
    std::snprintf(line, sizeof line, "%-44s kivi %-12s %-40s ratio %-7.3f target <= %-5.1f %s", what.c_str(),
                  kivi.c_str(), reference.c_str(), ratio, target, ratio <= target ? "met" : "MISSED");
    std::printf("%s\n", line);
    if (const char* rows = std::getenv("BENCH_ROWS")) std::ofstream(rows, std::ios::app) << line << '\n';
}

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", s);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    // The program runs in the project folder: a relative path is taken from here.
    const std::string program = stdfs::absolute(argc > 1 ? argv[1] : KIVI_BINARY).string();
    char dir_template[] = "/tmp/kivi-generate-bench-XXXXXX";
    if (::mkdtemp(dir_template) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const stdfs::path dir = dir_template;

    bench::SyntheticCatalogShape shape;
    shape.nodes = kModels;
    shape.columns = kColumns;
    shape.models_only = true;
    const std::string catalog_text = bench::synthetic_catalog(shape);
    make_project(dir, catalog_text);
    std::printf("catalog: %zu models, %zu columns each, %.1f MB\n", kModels, kColumns,
                static_cast<double>(catalog_text.size()) / 1e6);

    const double catalog_mb = static_cast<double>(catalog_text.size()) / (1024.0 * 1024.0);
    const int n = rounds();
    std::vector<double> python, python_cpu, create, create_cpu, create_mb, keep, keep_cpu, keep_mb;
    int failures = 0;
    for (int round = 0; round < n; ++round) {
        const Timing load = python_json_load(dir / "target" / "catalog.json");
        python.push_back(load.seconds);
        python_cpu.push_back(load.cpu);
        remove_yml(dir);
        const Run fresh = run_on_pty(program, dir);
        if (fresh.status != 0 || count_yml(dir) != kModels) ++failures;
        create.push_back(fresh.seconds);
        create_cpu.push_back(fresh.cpu);
        create_mb.push_back(fresh.peak_mb);
        const Run again = run_on_pty(program, dir);
        if (again.status != 0) ++failures;
        keep.push_back(again.seconds);
        keep_cpu.push_back(again.cpu);
        keep_mb.push_back(again.peak_mb);
    }
    // Only figures of one run count: these machines vary too much from one
    // run to the next. Times are the best of the rounds, memory the worst.
    const double reference = best(python);
    std::printf("best of %d rounds, wall time / CPU time (ratio of wall time to python's load):\n", n);
    std::printf("  python3 json.load alone:                 %.3f s / %.3f s\n", reference, best(python_cpu));
    std::printf("  kivi generate, all %zu files new:       %.3f s / %.3f s  (%.2fx)\n", kModels, best(create),
                best(create_cpu), best(create) / reference);
    std::printf("  kivi generate, all files already there:  %.3f s / %.3f s  (%.2fx)\n", best(keep), best(keep_cpu),
                best(keep) / reference);
    std::printf("peak resident memory, worst of the rounds (ratio to the catalog's %.1f MiB):\n", catalog_mb);
    std::printf("  kivi generate, all files new:            %.1f MiB  (%.2fx)\n", worst(create_mb),
                worst(create_mb) / catalog_mb);
    std::printf("  kivi generate, all files already there:  %.1f MiB  (%.2fx)\n", worst(keep_mb),
                worst(keep_mb) / catalog_mb);
    const std::string load = "python3 json.load " + seconds(reference);
    row("generate, 5000 models x 50 columns, new", seconds(best(create)), load, best(create) / reference,
        kTimeRatioTarget);
    row("generate, 5000 models x 50 columns, there", seconds(best(keep)), load, best(keep) / reference,
        kTimeRatioTarget);
    const double peak = std::max(worst(create_mb), worst(keep_mb));
    char peak_text[32], catalog_text_mb[64];
    std::snprintf(peak_text, sizeof peak_text, "%.1f MiB", peak);
    std::snprintf(catalog_text_mb, sizeof catalog_text_mb, "catalog %.1f MiB", catalog_mb);
    row("generate peak memory", peak_text, catalog_text_mb, peak / catalog_mb, kMemoryRatioTarget);
    if (failures) std::printf("%d runs failed or wrote the wrong number of files\n", failures);
    if (!std::getenv("KEEP_BENCH_DIR"))
        stdfs::remove_all(dir);
    else
        std::printf("kept %s\n", dir.c_str());
    return failures ? 1 : 0;
}
