#include "commands/deploy/deploy.hpp"

namespace kivi_cli::commands::deploy::deploy {

platform::Status deploy(const std::optional<std::string>& /*path*/, bool /*dry_run*/, bool /*recursive*/) {
    return platform::fail("`kivi deploy` is not available yet");
}

}  // namespace kivi_cli::commands::deploy::deploy
