/*
 * Answers `kivi generate` with a failure status saying the command is not available yet, and
 * ignores both arguments.
 */
#include "commands/generate.hpp"

namespace kivi_cli::commands::generate {

platform::Status generate_semantic_models_command(std::optional<std::string> /*path*/,
                                                  std::optional<std::string> /*target_semantic_file*/) {
    return platform::fail("`kivi generate` is not available yet");
}

}  // namespace kivi_cli::commands::generate
