#pragma once
// `kivi auth` and the authentication check that guards `kivi deploy`.

#include "commands/auth_args.hpp"
#include "platform/error.hpp"

namespace kivi_cli::commands::auth {

// Sets up, checks and saves (or clears) the service address and API key.
platform::Status auth_with_args(AuthArgs args);

// Makes sure there is an API key and that the service accepts it.
platform::Status check_authentication();

}  // namespace kivi_cli::commands::auth
