#include "commands/parse.hpp"

namespace kivi_cli::commands::parse {

platform::Status parse_models_command(std::optional<std::string> /*path*/) {
    return platform::fail("`kivi parse` is not available yet");
}

}  // namespace kivi_cli::commands::parse
