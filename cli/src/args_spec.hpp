#pragma once
// The definition of kivi's command line: program name, version, description,
// the commands in their order and each command's options. The parser and the
// help texts are both built from it.

#include <string_view>
#include <vector>

namespace kivi_cli::args_spec {

inline constexpr std::string_view kCommandName = "KivAI";
inline constexpr std::string_view kVersion = "1.1.8";
inline constexpr std::string_view kDescription = "Kiv CLI - 管理语义模型并与 KivAI API 交互。";
inline constexpr std::string_view kHelpCommand = "help";
inline constexpr std::string_view kHelpCommandDescription = "Print this message or the help of the given subcommand";

// One option of a command: what the parser is given and what the help shows.
struct OptionSpec {
    std::string_view id{};          // names the field the option fills
    std::string_view short_name{};  // without the dash; empty when none
    std::string_view long_name{};   // without the dashes
    std::string_view value_name{};  // empty for a flag
    std::string_view help{};
    std::string_view default_text{};  // a flag's default, as text; shown in the help
    std::string_view env{};           // fallback variable; only its name is ever shown
    std::string_view group{};         // at most one option of a group may be given

    bool is_flag() const { return value_name.empty(); }
};

struct CommandSpec {
    std::string_view name;
    std::string_view description;
    std::vector<OptionSpec> options;
};

inline const OptionSpec kHelpOption{.id = "help", .short_name = "h", .long_name = "help", .help = "Print help"};
inline const OptionSpec kVersionOption{
    .id = "version", .short_name = "V", .long_name = "version", .help = "Print version"};

// The commands, in the order the help lists them (the help command aside).
const std::vector<CommandSpec>& command_specs();

// The command of that name, or null.
const CommandSpec* find_command(std::string_view name);

}  // namespace kivi_cli::args_spec
