#include "platform/term_output.hpp"

#include <cstdio>
#include <mutex>

namespace platform::term {
namespace {

std::mutex& output_mutex() {
    static std::mutex m;
    return m;
}

void write_all(std::FILE* file, std::string_view text) {
    if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file);
}

}  // namespace

void print(std::string_view text) {
    std::lock_guard lock(output_mutex());
    write_all(stdout, text);
    std::fflush(stdout);
}

void print_line(std::string_view text) {
    std::lock_guard lock(output_mutex());
    write_all(stdout, text);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void eprint(std::string_view text) {
    std::lock_guard lock(output_mutex());
    std::fflush(stdout);
    write_all(stderr, text);
    std::fflush(stderr);
}

void eprint_line(std::string_view text) {
    std::lock_guard lock(output_mutex());
    std::fflush(stdout);
    write_all(stderr, text);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void flush() {
    std::lock_guard lock(output_mutex());
    std::fflush(stdout);
    std::fflush(stderr);
}

}  // namespace platform::term
