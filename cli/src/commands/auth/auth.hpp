#pragma once
// `kivi auth` and the authentication check that guards `kivi deploy`.

#include <string_view>

#include "commands/auth/auth_args.hpp"
#include "platform/error.hpp"

namespace kivi_cli::commands::auth {

// The hosted service.
inline constexpr std::string_view DEFAULT_API_URL = "https://api.kivai.cloud";
// A service running on the developer's own machine.
inline constexpr std::string_view LOCAL_API_URL = "http://localhost:3001";

// Sets up, checks and saves (or clears) the service address and API key,
// asking on the terminal for what the options do not give. Prints its own
// progress; a failure is a general error made from an AuthError.
platform::Status auth_with_args(const AuthArgs& args);

// Makes sure there is an API key (from the credentials file, KIV_HOST and
// KIVI_API_KEY) and that the service accepts it. Prints nothing.
platform::Status check_authentication();

}  // namespace kivi_cli::commands::auth
