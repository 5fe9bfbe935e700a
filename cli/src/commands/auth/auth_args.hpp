#pragma once
// The options of `kivi auth`, as the command line gives them to the command.

#include <optional>
#include <string>

namespace kivi_cli::commands::auth {

struct AuthArgs {
    std::optional<std::string> host{};     // --host, else KIVI_HOST
    std::optional<std::string> api_key{};  // --api-key, else KIVI_API_KEY
    bool no_save = false;
    bool clear = false;
    bool local = false;  // at most one of local and cloud
    bool cloud = false;

    bool operator==(const AuthArgs&) const = default;
};

}  // namespace kivi_cli::commands::auth
