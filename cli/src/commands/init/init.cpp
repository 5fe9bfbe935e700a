#include "commands/init/init.hpp"

namespace kivi_cli::commands::init {

platform::Status init(const std::optional<std::string>& /*destination_path*/) {
    return platform::fail("`kivi init` is not available yet");
}

}  // namespace kivi_cli::commands::init
