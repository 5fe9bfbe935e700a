// Decoding a large dbt-like catalog: simdjson's raw DOM parse rate against our
// parse + decode into the catalog records, measured in the same run.
//
//   json_decode_bench [nodes] [columns per node] [rounds]
//
// Both sides are measured with warm memory: simdjson's DOM parser is reused
// and keeps its buffers, and the allocator is told to keep freed memory, so
// that the figures show parsing and decoding rather than how fast the kernel
// hands out fresh pages (slow on virtual machines). Our side is given the text
// with the parser's padding behind it, as a file read through read_padded is;
// a second figure decodes from a plain string view, which costs a padded copy.
// A last figure copies the decoded records, which costs what allocating and
// filling them costs without any parsing.

#include "dbt_utils/models.hpp"
#include "platform/json/decode.hpp"
#include "synthetic_catalog.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <simdjson.h>
#include <string>
#include <vector>

namespace {

// The real catalog records, as the loader of dbt catalogs decodes them.
using Catalog = dbt_utils::models::DbtCatalog;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // Freed memory stays in the process, and no fast bins: their consolidation
    // after one round's frees would otherwise land on the next round's decode.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MXFAST, 0);
#endif
    bench::SyntheticCatalogShape shape;
    shape.nodes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4000;
    shape.columns = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 25;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;

    const std::string text = bench::synthetic_catalog(shape);
    const double megabytes = static_cast<double>(text.size()) / 1e6;
    std::printf("catalog: %zu nodes x %zu columns, %.1f MB, best of %d rounds\n", shape.nodes, shape.columns, megabytes,
                rounds);

    const simdjson::padded_string padded(text);
    const platform::json::PaddedText padded_text{std::string(text)};
    simdjson::dom::parser dom;
    double dom_best = 1e300, decode_best = 1e300, unpadded_best = 1e300, copy_best = 1e300;
    // Rounds alternate so that both sides see the same machine load.
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        simdjson::dom::element root;
        if (auto code = dom.parse(padded).get(root)) {
            std::fprintf(stderr, "simdjson: %s\n", simdjson::error_message(code));
            return 1;
        }
        dom_best = std::min(dom_best, seconds_since(start));
        const std::size_t dom_nodes = root["nodes"].get_object().size();

        start = Clock::now();
        auto catalog = platform::json::decode_document<Catalog>(padded_text);
        decode_best = std::min(decode_best, seconds_since(start));
        if (!catalog) {
            std::fprintf(stderr, "decode: %s\n", catalog.error().text().c_str());
            return 1;
        }
        if (catalog->nodes.size() != dom_nodes) {
            std::fprintf(stderr, "node counts differ: %zu vs %zu\n", dom_nodes, catalog->nodes.size());
            return 1;
        }

        start = Clock::now();
        const auto unpadded = platform::json::decode_document<Catalog>(std::string_view(text));
        unpadded_best = std::min(unpadded_best, seconds_since(start));
        if (!unpadded || unpadded->nodes.size() != dom_nodes) {
            std::fprintf(stderr, "decode from a string view failed\n");
            return 1;
        }

        // The same records built again without any parsing: what their
        // allocations and copies alone cost.
        start = Clock::now();
        const Catalog copy = *catalog;
        copy_best = std::min(copy_best, seconds_since(start));
    }

    const double dom_rate = megabytes / dom_best;
    const double decode_rate = megabytes / decode_best;
    std::printf("simdjson DOM parse (raw rate):       %8.1f MB/s\n", dom_rate);
    std::printf("platform::json parse + decode:       %8.1f MB/s\n", decode_rate);
    std::printf("ratio: %.0f%% (target >= 40%%)\n", 100.0 * decode_rate / dom_rate);
    std::printf("the same from a string view (padded copy): %.1f MB/s, ratio %.0f%%\n", megabytes / unpadded_best,
                100.0 * dom_best / unpadded_best);
    std::printf("for reference, copying the decoded records (no parsing): %.1f MB/s\n", megabytes / copy_best);
    return 0;
}
