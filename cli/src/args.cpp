#include "args.hpp"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "args_help.hpp"
#include "args_spec.hpp"
#include "platform/term/output.hpp"
#include "platform/text.hpp"

namespace kivi_cli {
namespace {

using args_help::command_help;
using args_help::help_command_help;
using args_help::top_help;

using args_spec::command_specs;
using args_spec::CommandSpec;
using args_spec::find_command;
using args_spec::kCommandName;
using args_spec::kDescription;
using args_spec::kHelpCommand;
using args_spec::kHelpCommandDescription;
using args_spec::kHelpOption;
using args_spec::kVersion;
using args_spec::kVersionOption;
using args_spec::OptionSpec;

constexpr int kUsageStatus = 2;

// ------------------------------------------------------------ usage errors

// The command whose options apply at a point of the command line: none at the
// top level, a command, or the help command.
struct Level {
    const CommandSpec* command = nullptr;
    bool help_command = false;

    std::vector<const OptionSpec*> options() const {
        if (help_command) return {&kHelpOption};
        if (command == nullptr) return {&kHelpOption, &kVersionOption};
        std::vector<const OptionSpec*> result;
        for (const auto& option : command->options) result.push_back(&option);
        result.push_back(&kHelpOption);
        return result;
    }
    std::string path(const std::string& bin) const {
        if (help_command) return bin + " " + std::string(kHelpCommand);
        if (command != nullptr) return bin + " " + std::string(command->name);
        return bin;
    }
    std::string usage(const std::string& bin) const {
        if (help_command) return args_help::help_command_usage(bin);
        if (command != nullptr) return args_help::command_usage(bin, *command);
        return args_help::top_usage(bin);
    }
};

ParseExit usage_error(const std::string& bin, const Level& level, const std::string& message) {
    return ParseExit{kUsageStatus, "",
                     "error: " + message + "\n\nUsage: " + level.usage(bin) + "\n\nRun '" + level.path(bin) +
                         " --help' for more information.\n"};
}

std::string option_display(const OptionSpec& option) {
    std::string text = "--" + std::string(option.long_name);
    if (!option.is_flag()) text += " <" + std::string(option.value_name) + ">";
    return text;
}

const OptionSpec* find_option(const Level& level, std::string_view name, bool long_form) {
    for (const OptionSpec* option : level.options()) {
        if ((long_form ? option->long_name : option->short_name) == name) return option;
    }
    return nullptr;
}

bool looks_like_option(std::string_view arg) { return arg.size() > 1 && arg.front() == '-'; }

struct Prepared {
    std::vector<std::string> args;
    Level level;
};

// Checks what CLI11 lets through or reads differently and brings the rest into
// the form CLI11 reads as meant: a flag given a value, an option given twice, an
// option whose value is missing (CLI11 would take the next option as the value),
// an unknown option or subcommand; "--opt=" becomes "--opt" "" (CLI11 would take
// the next argument) and "-o=x" becomes "-o" "x".
std::variant<Prepared, ParseExit> prepare(const std::string& bin, const std::vector<std::string>& argv) {
    Prepared prepared;
    Level& level = prepared.level;
    std::vector<std::string>& out = prepared.args;
    std::set<const OptionSpec*> seen;

    auto take_option = [&](const OptionSpec& option) -> std::optional<ParseExit> {
        if (!seen.insert(&option).second) {
            return usage_error(bin, level,
                               "the option '" + option_display(option) + "' cannot be given more than once");
        }
        return std::nullopt;
    };
    auto missing_value = [&](const OptionSpec& option) {
        return usage_error(bin, level, "the option '" + option_display(option) + "' needs a value");
    };

    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (arg == "--") {
            out.insert(out.end(), argv.begin() + static_cast<std::ptrdiff_t>(i), argv.end());
            break;
        }
        if (arg.starts_with("--")) {
            const size_t eq = arg.find('=');
            const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const OptionSpec* option = find_option(level, name, true);
            if (option == nullptr) return usage_error(bin, level, "unexpected argument '" + arg + "'");
            if (auto error = take_option(*option)) return *error;
            if (option->is_flag()) {
                if (eq != std::string::npos) {
                    return usage_error(bin, level,
                                       "the flag '--" + std::string(option->long_name) + "' takes no value, got '" +
                                           arg.substr(eq + 1) + "'");
                }
                out.push_back(arg);
            } else if (eq != std::string::npos) {
                out.push_back("--" + name);
                out.push_back(arg.substr(eq + 1));
            } else {
                if (i + 1 >= argv.size() || looks_like_option(argv[i + 1])) return missing_value(*option);
                out.push_back(arg);
                out.push_back(argv[++i]);
            }
            continue;
        }
        if (looks_like_option(arg)) {
            // Short options may be bundled ("-hV"); a value option takes the rest of the argument.
            for (size_t pos = 1; pos < arg.size(); ++pos) {
                const std::string letter = arg.substr(pos, 1);
                const OptionSpec* option = find_option(level, letter, false);
                if (option == nullptr) return usage_error(bin, level, "unexpected argument '" + arg + "'");
                if (auto error = take_option(*option)) return *error;
                if (option->is_flag()) {
                    if (pos + 1 < arg.size() && arg[pos + 1] == '=') {
                        return usage_error(
                            bin, level, "the flag '-" + letter + "' takes no value, got '" + arg.substr(pos + 2) + "'");
                    }
                    out.push_back("-" + letter);
                    continue;
                }
                out.push_back("-" + letter);
                std::string rest = arg.substr(pos + 1);
                if (!rest.empty()) {
                    out.push_back(rest.front() == '=' ? rest.substr(1) : rest);
                } else {
                    if (i + 1 >= argv.size() || looks_like_option(argv[i + 1])) return missing_value(*option);
                    out.push_back(argv[++i]);
                }
                break;
            }
            continue;
        }
        if (level.command == nullptr && !level.help_command) {
            if (arg == kHelpCommand) {
                level.help_command = true;
            } else if (const CommandSpec* command = find_command(arg)) {
                level.command = command;
            } else {
                return usage_error(bin, level, "unrecognized subcommand '" + arg + "'");
            }
            seen.clear();
        }
        out.push_back(arg);
    }
    return prepared;
}

// ------------------------------------------------------------------ parsing

// The CLI11 definition of the command line, built from the specs above.
class Parser {
public:
    explicit Parser(const std::string& bin) : app_(std::string(kDescription), bin) {
        app_.set_help_flag("-h,--help", std::string(kHelpOption.help));
        app_.set_version_flag("-V,--version", std::string(kCommandName) + " " + std::string(kVersion),
                              std::string(kVersionOption.help));
        app_.require_subcommand(1);
        for (const auto& spec : command_specs()) add_command(spec);
        help_command_ = app_.add_subcommand(std::string(kHelpCommand), std::string(kHelpCommandDescription));
        help_command_->add_option("command", help_target_);
    }

    CLI::App& app() { return app_; }
    CLI::App* help_command() const { return help_command_; }
    const std::string& help_target() const { return help_target_; }

    bool given(const OptionSpec& option) const { return options_.at(&option)->count() > 0; }
    const std::string& value(const OptionSpec& option) const { return values_.at(&option); }

private:
    void add_command(const CommandSpec& spec) {
        CLI::App* command = app_.add_subcommand(std::string(spec.name), std::string(spec.description));
        std::map<std::string_view, std::vector<CLI::Option*>> groups;
        for (const auto& option : spec.options) {
            std::string names = "--" + std::string(option.long_name);
            if (!option.short_name.empty()) names = "-" + std::string(option.short_name) + "," + names;
            CLI::Option* added = option.is_flag()
                                     ? command->add_flag(names)->description(std::string(option.help))
                                     : command->add_option(names, values_[&option], std::string(option.help))
                                           ->type_name(std::string(option.value_name));
            added->multi_option_policy(CLI::MultiOptionPolicy::Throw);
            options_[&option] = added;
            if (!option.group.empty()) groups[option.group].push_back(added);
        }
        for (auto& [name, members] : groups) {
            for (CLI::Option* a : members) {
                for (CLI::Option* b : members) {
                    if (a != b) a->excludes(b);
                }
            }
        }
    }

    CLI::App app_;
    CLI::App* help_command_ = nullptr;
    std::string help_target_;
    std::map<const OptionSpec*, CLI::Option*> options_;
    std::map<const OptionSpec*, std::string> values_;
};

struct Filled {
    std::map<std::string_view, std::optional<std::string>> texts;
    std::map<std::string_view, bool> flags;
};

Commands make_command(const CommandSpec& spec, Filled filled) {
    auto text = [&filled](std::string_view id) { return std::move(filled.texts[id]); };
    auto flag = [&filled](std::string_view id) { return filled.flags[id]; };
    if (spec.name == "init") return Init{text("destination_path")};
    if (spec.name == "auth") {
        return Auth{commands::auth::AuthArgs{text("host"), text("api_key"), flag("no_save"), flag("clear"),
                                             flag("local"), flag("cloud")}};
    }
    if (spec.name == "deploy") return Deploy{text("path"), flag("dry_run"), flag("recursive")};
    if (spec.name == "generate") return Generate{text("path"), text("output-file")};
    return Parse{text("path")};
}

std::string program_name(const std::vector<std::string>& argv) {
    if (argv.empty()) return "kivi";
    std::string name = std::filesystem::path(argv.front()).filename().string();
    return name.empty() ? "kivi" : platform::utf8::lossy(name);
}

}  // namespace

std::variant<Args, ParseExit> parse_command_line(const std::vector<std::string>& argv, const EnvLookup& env) {
    const std::string bin = program_name(argv);
    if (argv.size() <= 1) return ParseExit{kUsageStatus, "", top_help(bin)};

    for (size_t i = 1; i < argv.size(); ++i) {
        if (!platform::utf8::is_valid(argv[i])) {
            return usage_error(bin, Level{}, "invalid UTF-8 in argument '" + platform::utf8::lossy(argv[i]) + "'");
        }
    }
    auto prepared = prepare(bin, argv);
    if (auto* exit = std::get_if<ParseExit>(&prepared)) return std::move(*exit);
    auto& [args, level] = std::get<Prepared>(prepared);

    Parser parser(bin);
    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
        parser.app().parse(reversed);
    } catch (const CLI::CallForHelp&) {
        if (level.help_command) return ParseExit{0, help_command_help(bin), ""};
        if (level.command != nullptr) return ParseExit{0, command_help(bin, *level.command), ""};
        return ParseExit{0, top_help(bin), ""};
    } catch (const CLI::CallForVersion& e) {
        return ParseExit{0, std::string(e.what()) + "\n", ""};
    } catch (const CLI::ParseError& e) {
        // CLI11 starts its messages with a capital; ours start in lower case.
        std::string message = e.what();
        if (!message.empty() && message.front() >= 'A' && message.front() <= 'Z') message.front() += 'a' - 'A';
        return usage_error(bin, level, message);
    }

    if (level.help_command) {
        const std::string& target = parser.help_target();
        if (target.empty()) return ParseExit{0, top_help(bin), ""};
        if (target == kHelpCommand) return ParseExit{0, help_command_help(bin), ""};
        if (const CommandSpec* command = find_command(target)) return ParseExit{0, command_help(bin, *command), ""};
        return usage_error(bin, level, "unrecognized subcommand '" + target + "'");
    }
    if (level.command == nullptr) return usage_error(bin, level, "a subcommand is required");

    Filled filled;
    for (const auto& option : level.command->options) {
        if (option.is_flag()) {
            filled.flags[option.id] = parser.given(option) || option.default_text == "true";
            continue;
        }
        std::optional<std::string> value;
        if (parser.given(option)) {
            value = parser.value(option);
        } else if (!option.env.empty()) {
            value = env(std::string(option.env));
            if (value && !platform::utf8::is_valid(*value)) {
                return usage_error(bin, level, "invalid UTF-8 in environment variable " + std::string(option.env));
            }
        }
        filled.texts[option.id] = std::move(value);
    }
    return Args{make_command(*level.command, std::move(filled))};
}

std::optional<std::string> process_env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

Args Args::parse(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    auto outcome = parse_command_line(arguments, process_env);
    if (auto* args = std::get_if<Args>(&outcome)) return std::move(*args);
    const auto& exit = std::get<ParseExit>(outcome);
    if (!exit.out.empty()) platform::term::print(exit.out);
    if (!exit.err.empty()) platform::term::eprint(exit.err);
    std::exit(exit.status);
}

}  // namespace kivi_cli
