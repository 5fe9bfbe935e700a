#pragma once
// Routes the parsed command to the operation that runs it.

#include <functional>
#include <optional>
#include <string>

#include "args.hpp"
#include "commands/auth/auth_args.hpp"
#include "commands/deploy/deploy_args.hpp"
#include "platform/error.hpp"

namespace kivi_cli {

// The operations the commands run; tests put fakes in their place.
struct CommandOperations {
    std::function<platform::Status(const std::optional<std::string>& destination_path)> init;
    std::function<platform::Status(commands::auth::AuthArgs args)> auth;
    std::function<platform::Status()> check_authentication;
    std::function<platform::Status(const commands::deploy::deploy::DeployArgs& args)> deploy;
    std::function<platform::Status(std::optional<std::string> path, std::optional<std::string> target_semantic_file)>
        generate;
    std::function<platform::Status(std::optional<std::string> path)> parse;
};

// The real commands.
const CommandOperations& command_operations();

// Runs the command. For deploy the authentication check runs first, and a
// failed check ends the run before deploy starts.
platform::Status dispatch(Commands command, const CommandOperations& operations = command_operations());

// The exit status of a run: 0 on success; on failure 1, after printing the
// error's outermost message alone on stderr.
int finish(const platform::Status& outcome);

}  // namespace kivi_cli
