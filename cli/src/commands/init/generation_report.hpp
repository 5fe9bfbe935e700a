#pragma once
// What init's generator tells at the end: how many files it generated and
// which SQL models it could not generate, and why.

#include <string>
#include <vector>

namespace kivi_cli::commands::init {

struct GenerationProblem {
    std::string label;  // the SQL file, or the model's name once it is known
    std::string message;
};

// An empty line, the success line (or that nothing was generated), then the
// problems in the order they arose.
void print_generation_summary(int generated, const std::vector<GenerationProblem>& problems);

}  // namespace kivi_cli::commands::init
