#pragma once
// The command line of kivi: the records a parsed command line gives, and the
// parse that fills them.

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/auth/auth_args.hpp"

namespace kivi_cli {

struct Init {
    std::optional<std::string> destination_path{};
    bool operator==(const Init&) const = default;
};

struct Auth {
    commands::auth::AuthArgs args;
    bool operator==(const Auth&) const = default;
};

struct Deploy {
    std::optional<std::string> path{};
    bool dry_run = false;
    bool recursive = true;  // cannot be turned off from the command line
    bool operator==(const Deploy&) const = default;
};

struct Generate {
    std::optional<std::string> path{};
    std::optional<std::string> target_semantic_file{};
    bool operator==(const Generate&) const = default;
};

struct Parse {
    std::optional<std::string> path{};
    bool operator==(const Parse&) const = default;
};

// A new command is its record here, its row in args_spec.cpp (in the same
// place of the order) and its operation in dispatch.
using Commands = std::variant<Init, Auth, Deploy, Generate, Parse>;

// How a command line that runs no command ends: the texts for stdout and
// stderr and the exit status (0 for help and version, 2 for a usage error).
struct ParseExit {
    int status = 0;
    std::string out;
    std::string err;
};

// Gives the value of an environment variable, or none when it is not set.
using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

struct Args {
    Commands command;

    // Parses the process's arguments. Help and version requests print to stdout
    // and exit with status 0; usage errors print to stderr and exit with status 2.
    // Returns only when there is a command to run.
    static Args parse(int argc, char** argv);
};

// The parse itself, without printing or exiting. argv[0] names the program in
// usage lines; the environment fills options that have a fallback variable.
std::variant<Args, ParseExit> parse_command_line(const std::vector<std::string>& argv, const EnvLookup& env);

// The process environment as an EnvLookup.
std::optional<std::string> process_env(const std::string& name);

}  // namespace kivi_cli
