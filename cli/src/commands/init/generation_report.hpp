#pragma once
// What init's generator tells at the end: how many files it generated, which
// files it found already in place and kept, and which SQL models it could not
// generate, and why.

#include <filesystem>
#include <string>
#include <vector>

namespace kivi_cli::commands::init {

struct GenerationProblem {
    std::string label;  // the SQL file, or the model's name once it is known
    std::string message;
};

// An empty line, the success line (or that nothing was generated), the files
// kept with a hint on updating them, then the problems in the order they arose.
void print_generation_summary(int generated, const std::vector<std::filesystem::path>& kept,
                              const std::vector<GenerationProblem>& problems);

}  // namespace kivi_cli::commands::init
