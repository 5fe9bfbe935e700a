// generate_models: writes a synthetic project for the deploy benchmark.
//
//   generate_models DIR COUNT [DIMENSIONS MEASURES]
//
// DIR/kiv.yml names one project section with DIR/semantic_models (COUNT model
// files, each with 10 to 20 dimensions and measures, or as many as given) and
// DIR/models (one SQL file per model).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "synthetic_models.hpp"

namespace {

bool write_file(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out);
}

// The value of the first line, "name: {value}".
std::string model_name(const std::string& yaml) {
    const std::size_t start = yaml.find(": ") + 2;
    return yaml.substr(start, yaml.find('\n') - start);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: generate_models DIR COUNT [DIMENSIONS MEASURES]\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const std::size_t count = std::strtoul(argv[2], nullptr, 10);
    bench::ModelShape shape;
    if (argc == 5) {
        shape.dimensions = std::strtoul(argv[3], nullptr, 10);
        shape.measures = std::strtoul(argv[4], nullptr, 10);
    }
    std::filesystem::create_directories(dir / "semantic_models");
    std::filesystem::create_directories(dir / "models");
    bool ok = write_file(dir / "kiv.yml",
                         "data_source_name: warehouse\nschema: marts\nprojects:\n  - name: bench\n"
                         "    model_paths: [models]\n    semantic_model_paths: [semantic_models]\n");
    const auto files = bench::synthetic_model_files(count, shape);
    for (std::size_t i = 0; i < files.size() && ok; ++i) {
        const std::string name = model_name(files[i]);
        ok = write_file(dir / "semantic_models" / ("model_" + std::to_string(i) + ".yml"), files[i]) &&
             write_file(dir / "models" / (name + ".sql"),
                        "select\n    id,\n    created_at,\n    amount\nfrom {{ ref('stg_" + name +
                            "') }}\n"
                            "where amount is not null\n");
    }
    if (!ok) {
        std::fprintf(stderr, "generate_models: cannot write under %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
