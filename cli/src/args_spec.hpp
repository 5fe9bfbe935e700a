#pragma once
// The definition of kivi's command line: program name, version, description,
// the commands in their order, each command's options and the record each
// command is read into. The parser and the help texts are both built from it.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "args.hpp"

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

    constexpr bool is_flag() const { return value_name.empty(); }
};

class OptionValues;

// One command: its name, what the help says of it, its options, and how the
// values given to them become the command's record.
struct CommandSpec {
    std::string_view name;
    std::string_view description;
    std::span<const OptionSpec> options;
    Commands (*build)(const OptionValues& values) = nullptr;
};

// The option of that id among a command's options, found while compiling:
// an id that names no option of the kind asked for does not compile.
template <std::size_t N>
consteval const OptionSpec& value_option(const OptionSpec (&options)[N], std::string_view id) {
    for (const OptionSpec& option : options) {
        if (option.id == id && !option.is_flag()) return option;
    }
    throw "no value option of this id";
}
template <std::size_t N>
consteval const OptionSpec& flag_option(const OptionSpec (&options)[N], std::string_view id) {
    for (const OptionSpec& option : options) {
        if (option.id == id && option.is_flag()) return option;
    }
    throw "no flag of this id";
}

// What one command line gave each option of its command. Reading an option
// of another command, or a flag as a value or a value as a flag, is a fault
// in the table, not in the command line: it stops the program at once, so
// the first run of the command finds it.
class OptionValues {
public:
    explicit OptionValues(const CommandSpec& command);

    void set_text(const OptionSpec& option, std::optional<std::string> value);
    void set_flag(const OptionSpec& option, bool on);

    // The option's value, absent when neither the command line nor the
    // option's variable gave one.
    std::optional<std::string> text(const OptionSpec& option) const;
    bool flag(const OptionSpec& option) const;

private:
    enum class Kind { value, flag };

    struct Value {
        std::optional<std::string> text;
        bool on = false;
    };

    std::size_t index_of(const OptionSpec& option, Kind kind) const;

    const CommandSpec* command_;
    std::vector<Value> values_;  // in the order of the command's options
};

inline const OptionSpec kHelpOption{.id = "help", .short_name = "h", .long_name = "help", .help = "Print help"};
inline const OptionSpec kVersionOption{
    .id = "version", .short_name = "V", .long_name = "version", .help = "Print version"};

// The commands, in the order the help lists them (the help command aside),
// which is the order of the Commands variant.
const std::vector<CommandSpec>& command_specs();

// The command of that name, or null.
const CommandSpec* find_command(std::string_view name);

}  // namespace kivi_cli::args_spec
