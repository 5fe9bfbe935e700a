// YAML read speed: libyaml's raw event rate against our parse into the node
// tree plus decoding into the semantic-model records, on synthetic files.

#include <yaml.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/yaml/decode.hpp"
#include "semantic_layer/models.hpp"
#include "synthetic_models.hpp"

namespace {

using semantic_layer::models::Model;

// libyaml alone: every event of every file, nothing kept.
std::size_t raw_events(const std::vector<std::string>& files) {
    // Counts every event, the stream-end event included, summed over all files.
    std::size_t events = 0;
    for (const std::string& text : files) {
        yaml_parser_t parser;
        // A fresh parser for each file, deleted after its stream ends, so no parser state carries
        // from one document to the next.
        yaml_parser_initialize(&parser);
        yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
        bool done = false;
        while (!done) {
            yaml_event_t event;
            // A parse failure ends the process with status 1, so a timing never covers a partly
            // read file.
            if (!yaml_parser_parse(&parser, &event)) {
                std::fprintf(stderr, "libyaml failed: %s\n", parser.problem);
                std::exit(1);
            }
            done = event.type == YAML_STREAM_END_EVENT;
            yaml_event_delete(&event);
            ++events;
        }
        yaml_parser_delete(&parser);
    }
    return events;
}

// Decodes each file into a Model and sums the dimension counts; main prints the sum, and a failed
// decode ends the process.
std::size_t decode_all(const std::vector<std::string>& files) {
    std::size_t dimensions = 0;
    for (const std::string& text : files) {
        auto model = platform::yaml::decode_document<Model>(text);
        if (!model) {
            std::fprintf(stderr, "decode failed: %s\n", model.error().text().c_str());
            std::exit(1);
        }
        dimensions += model->dimensions.size();
    }
    return dimensions;
}

// Best of several runs, in seconds.
template <class F>
double best_seconds(int runs, F&& f) {
    // Starts far above any real duration, so the first run always becomes the best.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

int main() {
    // 2000 files from the default seed and shape, so every run of the benchmark times the same
    // input.
    const std::vector<std::string> files = bench::synthetic_model_files(2000);
    std::size_t bytes = 0;
    for (const auto& f : files) bytes += f.size();
    // Megabytes of 10^6 bytes; both throughputs divide this size by the best time.
    const double mb = static_cast<double>(bytes) / 1e6;

    std::size_t events = 0;
    std::size_t dimensions = 0;
    const int runs = 7;
    const double raw = best_seconds(runs, [&] { events = raw_events(files); });
    const double ours = best_seconds(runs, [&] { dimensions = decode_all(files); });

    std::printf("yaml_decode_bench: %zu files, %.1f MB, %zu events, %zu dimensions (best of %d runs)\n", files.size(),
                mb, events, dimensions, runs);
    std::printf("  libyaml events only      : %8.1f MB/s\n", mb / raw);
    std::printf("  parse + decode (records) : %8.1f MB/s\n", mb / ours);
    // Percentage of libyaml's rate that parse + decode reaches: with raw 0.6 s and ours 0.8 s this
    // prints 75 %.
    std::printf("  ratio                    : %8.0f %% (target >= 60 %%)\n", 100.0 * raw / ours);
    return 0;
}
