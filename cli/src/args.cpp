/*
 * Turns kivi's argument vector into an Args record or a ParseExit. parse_command_line first checks
 * every argument for UTF-8, then a Scanner makes one left-to-right pass, holding a Level that
 * starts at the top and moves to a command or to the help command at the first non-option there;
 * options are looked up only in the current level's table, and the recorded options are keyed by
 * the address of their OptionSpec. The finished Scan is judged in a fixed order: version, help,
 * missing subcommand, help-command target, option group clash, stray operands. Each option of the
 * chosen command is then filled from the command line or its environment variable, and the
 * command's build makes the record; Args::parse prints and exits on any ParseExit.
 */
#include "args.hpp"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "args_help.hpp"
#include "args_spec.hpp"
#include "platform/term/output.hpp"
#include "platform/utf8.hpp"

namespace kivi_cli {
namespace {

using args_spec::CommandSpec;
using args_spec::find_command;
using args_spec::kCommandName;
using args_spec::kHelpCommand;
using args_spec::kHelpOption;
using args_spec::kVersion;
using args_spec::kVersionOption;
using args_spec::OptionSpec;

// Status of every usage error; help and version end with 0.
constexpr int kUsageStatus = 2;

// The command whose options apply at a point of the command line: none at the
// top level, a command, or the help command.
struct Level {
    // At most one of these is ever set: once a command or the help command is found the level is
    // no longer top, so later non-options become operands.
    const CommandSpec* command = nullptr;
    bool help_command = false;

    bool top() const { return command == nullptr && !help_command; }

    // Top level accepts only --help and --version, the help command only --help, and a command its
    // own table plus --help, so --version after a command is an unexpected argument. The pointers
    // into the command's table stay fixed, which lets options be keyed by address.
    std::vector<const OptionSpec*> options() const {
        if (help_command) return {&kHelpOption};
        if (command == nullptr) return {&kHelpOption, &kVersionOption};
        std::vector<const OptionSpec*> result;
        for (const auto& option : command->options) result.push_back(&option);
        result.push_back(&kHelpOption);
        return result;
    }
    // With bin "kivi" and a command named "deploy" this gives "kivi deploy", used in the "Run '...
    // --help'" hint.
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
    std::string help(const std::string& bin) const {
        if (help_command) return args_help::help_command_help(bin);
        if (command != nullptr) return args_help::command_help(bin, *command);
        return args_help::top_help(bin);
    }
};

// The whole text goes to stderr with stdout left empty: the message, a blank line, the level's
// usage, a blank line and the help hint.
ParseExit usage_error(const std::string& bin, const Level& level, const std::string& message) {
    return ParseExit{kUsageStatus, "",
                     "error: " + message + "\n\nUsage: " + level.usage(bin) + "\n\nRun '" + level.path(bin) +
                         " --help' for more information.\n"};
}

// A value option shows its placeholder, "--name <value_name>"; a flag shows only "--name".
std::string option_display(const OptionSpec& option) {
    std::string text = "--" + std::string(option.long_name);
    if (!option.is_flag()) text += " <" + std::string(option.value_name) + ">";
    return text;
}

// How an option is named on the command line: "--name" or "-n".
enum class Spelling { long_name, short_name };

// A linear search of the current level only; an option valid for another command is reported as
// unexpected here.
const OptionSpec* find_option(const Level& level, std::string_view name, Spelling spelling) {
    for (const OptionSpec* option : level.options()) {
        if ((spelling == Spelling::long_name ? option->long_name : option->short_name) == name) return option;
    }
    return nullptr;
}

// A lone "-" is not an option, so it can be a command name, operand or value; "-5" does count as
// one and so cannot serve as a following value.
bool looks_like_option(std::string_view arg) { return arg.size() > 1 && arg.front() == '-'; }

// What the pass over the arguments found.
struct Scan {
    Level level;
    bool help = false;
    bool version = false;
    std::map<const OptionSpec*, std::string> given;  // the command's options; a flag's value is empty
    std::vector<std::string> operands;               // arguments after the command that are not options
};

// The one pass over the arguments. It stops at the first argument that cannot
// be read: an unknown command or option, an option given twice, a value given
// to a flag or missing after an option. Options are long ("--name value",
// "--name=value") or short ("-o value", "-ovalue", "-o=value", bundled flags
// as in "-hV"); after "--" every argument is an operand.
// The state of that pass.
class Scanner {
public:
    Scanner(const std::string& bin, const std::vector<std::string>& argv) : bin_(bin), argv_(argv) {}

    std::variant<Scan, ParseExit> run() {
        // Starts at 1 to skip the program name.
        for (size_t i = 1; i < argv_.size(); ++i) {
            const std::string& arg = argv_[i];
            // Everything after "--" is an operand even at the top level, so a command name there
            // is not recognised and the parse later reports that a subcommand is required.
            if (arg == "--") {
                scan_.operands.insert(scan_.operands.end(), argv_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      argv_.end());
                break;
            }
            std::optional<ParseExit> error;
            if (arg.starts_with("--")) {
                error = long_option(arg, i);
            } else if (looks_like_option(arg)) {
                error = short_options(arg, i);
            } else {
                error = command_or_operand(arg);
            }
            if (error) return std::move(*error);
        }
        return std::move(scan_);
    }

private:
    Level& level() { return scan_.level; }

    // Checked as soon as an option is recognised, before its value is looked at.
    std::optional<ParseExit> first_time(const OptionSpec& option) {
        // Runs for --help and --version too, so "-h -h" is a usage error.
        if (seen_.insert(&option).second) return std::nullopt;
        return usage_error(bin_, level(), "the option '" + option_display(option) + "' cannot be given more than once");
    }

    void record(const OptionSpec& option, std::string value) {
        // Help and version only raise flags; they never enter `given`, so group checks and value
        // filling ignore them.
        if (&option == &kHelpOption) {
            scan_.help = true;
        } else if (&option == &kVersionOption) {
            scan_.version = true;
        } else {
            scan_.given[&option] = std::move(value);
        }
    }

    ParseExit missing_value(const OptionSpec& option) {
        return usage_error(bin_, level(), "the option '" + option_display(option) + "' needs a value");
    }

    // "--name", "--name=value" or "--name value"; `i` moves past a value taken from the next argument.
    std::optional<ParseExit> long_option(const std::string& arg, size_t& i) {
        // Splits at the first '=': "--path=a=b" gives the name "path" and the value "a=b", and
        // "--path=" gives an empty value.
        const size_t eq = arg.find('=');
        const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const OptionSpec* option = find_option(level(), name, Spelling::long_name);
        if (option == nullptr) return usage_error(bin_, level(), "unexpected argument '" + arg + "'");
        if (auto error = first_time(*option)) return error;
        std::string value;
        if (option->is_flag()) {
            if (eq != std::string::npos) {
                return usage_error(bin_, level(),
                                   "the flag '--" + std::string(option->long_name) + "' takes no value, got '" +
                                       arg.substr(eq + 1) + "'");
            }
        } else if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else {
            // The next argument is not taken if it looks like an option, so "--path -x" fails with
            // a missing value while "--path -" takes "-".
            if (i + 1 >= argv_.size() || looks_like_option(argv_[i + 1])) return missing_value(*option);
            value = argv_[++i];
        }
        record(*option, std::move(value));
        return std::nullopt;
    }

    // Bundled short options: a value option takes the rest of the argument, or the next one.
    std::optional<ParseExit> short_options(const std::string& arg, size_t& i) {
        // "-hV" records two flags; "-ofile", "-o=file" and "-o file" all give the value "file"
        // when o takes one.
        for (size_t pos = 1; pos < arg.size(); ++pos) {
            const std::string letter = arg.substr(pos, 1);
            const OptionSpec* option = find_option(level(), letter, Spelling::short_name);
            if (option == nullptr) return usage_error(bin_, level(), "unexpected argument '" + arg + "'");
            if (auto error = first_time(*option)) return error;
            if (option->is_flag()) {
                if (pos + 1 < arg.size() && arg[pos + 1] == '=') {
                    return usage_error(bin_, level(),
                                       "the flag '-" + letter + "' takes no value, got '" + arg.substr(pos + 2) + "'");
                }
                record(*option, "");
                continue;
            }
            // The rest of the argument belongs to the value, so the loop stops after recording it.
            std::string value = arg.substr(pos + 1);
            if (value.starts_with('=')) {
                value.erase(0, 1);
            } else if (value.empty()) {
                if (i + 1 >= argv_.size() || looks_like_option(argv_[i + 1])) return missing_value(*option);
                value = argv_[++i];
            }
            record(*option, std::move(value));
            break;
        }
        return std::nullopt;
    }

    std::optional<ParseExit> command_or_operand(const std::string& arg) {
        // Once past the top, every non-option is kept as an operand; whether the command accepts
        // any is decided after the scan.
        if (!level().top()) {
            scan_.operands.push_back(arg);
            return std::nullopt;
        }
        if (arg == kHelpCommand) {
            level().help_command = true;
        } else if (const CommandSpec* command = find_command(arg)) {
            level().command = command;
        } else {
            return usage_error(bin_, level(), "unrecognized subcommand '" + arg + "'");
        }
        // Duplicates are counted per level, so "kivi -h deploy -h" is accepted and, since help
        // stays raised, prints deploy's help.
        seen_.clear();
        return std::nullopt;
    }

    const std::string& bin_;
    const std::vector<std::string>& argv_;
    Scan scan_;
    std::set<const OptionSpec*> seen_;  // at the current level
};

std::variant<Scan, ParseExit> scan(const std::string& bin, const std::vector<std::string>& argv) {
    return Scanner(bin, argv).run();
}

// The first two options of one group that were both given, in table order.
std::optional<std::pair<const OptionSpec*, const OptionSpec*>> group_clash(const Scan& scan) {
    // Only called once a command is known, so `command` is not null here. An empty group means the
    // option belongs to none.
    const auto& options = scan.level.command->options;
    for (const auto& a : options) {
        if (a.group.empty() || !scan.given.contains(&a)) continue;
        for (const auto& b : options) {
            if (&b != &a && b.group == a.group && scan.given.contains(&b)) return std::pair{&a, &b};
        }
    }
    return std::nullopt;
}

std::string unexpected_operands(const std::vector<std::string>& operands) {
    // Listed last first, as the command line has always reported them.
    std::string text = operands.size() > 1 ? "the following arguments were not expected: "
                                           : "the following argument was not expected: ";
    // Operands "a" and "b" give "...were not expected: b a".
    for (auto it = operands.rbegin(); it != operands.rend(); ++it) {
        if (it != operands.rbegin()) text += ' ';
        text += *it;
    }
    return text;
}

std::string program_name(const std::vector<std::string>& argv) {
    // An empty argv or a path with no file name falls back to "kivi"; non-UTF-8 names are shown
    // lossily.
    if (argv.empty()) return "kivi";
    std::string name = std::filesystem::path(argv.front()).filename().string();
    return name.empty() ? "kivi" : platform::utf8::lossy(name);
}

}  // namespace

std::variant<Args, ParseExit> parse_command_line(const std::vector<std::string>& argv, const EnvLookup& env) {
    const std::string bin = program_name(argv);
    // With no arguments at all the top-level help goes to stderr with status 2, not to stdout with
    // 0.
    if (argv.size() <= 1) return ParseExit{kUsageStatus, "", args_help::top_help(bin)};

    // Every argument is checked before scanning, so the error is reported at the top level
    // wherever the bad argument sits.
    for (size_t i = 1; i < argv.size(); ++i) {
        if (!platform::utf8::is_valid(argv[i])) {
            return usage_error(bin, Level{}, "invalid UTF-8 in argument '" + platform::utf8::lossy(argv[i]) + "'");
        }
    }
    auto scanned = scan(bin, argv);
    if (auto* exit = std::get_if<ParseExit>(&scanned)) return std::move(*exit);
    Scan& found = std::get<Scan>(scanned);
    const Level& level = found.level;

    // Version first, then help, then what is wrong with the command line as a whole.
    if (found.version) return ParseExit{0, std::string(kCommandName) + " " + std::string(kVersion) + "\n", ""};
    // Help is for the level reached, so "kivi deploy --help extra" shows deploy's help before the
    // stray operand is noticed.
    if (found.help) return ParseExit{0, level.help(bin), ""};
    if (level.top()) return usage_error(bin, level, "a subcommand is required");

    // The first operand names the topic: "kivi help deploy" shows deploy's help; an absent or
    // empty topic shows the top help; a second operand is an error.
    if (level.help_command) {
        std::optional<std::string> target;
        if (!found.operands.empty()) {
            target = std::move(found.operands.front());
            found.operands.erase(found.operands.begin());
        }
        if (!found.operands.empty()) return usage_error(bin, level, unexpected_operands(found.operands));
        if (!target || target->empty()) return ParseExit{0, args_help::top_help(bin), ""};
        if (*target == kHelpCommand) return ParseExit{0, args_help::help_command_help(bin), ""};
        if (const CommandSpec* command = find_command(*target)) {
            return ParseExit{0, args_help::command_help(bin, *command), ""};
        }
        return usage_error(bin, level, "unrecognized subcommand '" + *target + "'");
    }

    // A group clash is reported before stray operands; the message names the option earlier in the
    // table first.
    if (auto clash = group_clash(found)) {
        return usage_error(
            bin, level,
            "--" + std::string(clash->first->long_name) + " excludes --" + std::string(clash->second->long_name));
    }
    if (!found.operands.empty()) return usage_error(bin, level, unexpected_operands(found.operands));

    // Options are filled in table order. A flag is true when given or when its default text is
    // "true", so such a flag cannot be turned off.
    args_spec::OptionValues values(*level.command);
    for (const auto& option : level.command->options) {
        const auto given = found.given.find(&option);
        if (option.is_flag()) {
            values.set_flag(option, given != found.given.end() || option.default_text == "true");
            continue;
        }
        // A value on the command line wins over the environment; with neither the option receives
        // no value.
        std::optional<std::string> value;
        if (given != found.given.end()) {
            value = std::move(given->second);
        } else if (!option.env.empty()) {
            value = env(std::string(option.env));
            // Environment values were not part of the earlier UTF-8 check, so they are checked
            // here.
            if (value && !platform::utf8::is_valid(*value)) {
                return usage_error(bin, level, "invalid UTF-8 in environment variable " + std::string(option.env));
            }
        }
        values.set_text(option, std::move(value));
    }
    return Args{level.command->build(values)};
}

std::optional<std::string> process_env(const std::string& name) {
    // A variable that is set but empty gives an empty string, not nothing.
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

Args Args::parse(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    auto outcome = parse_command_line(arguments, process_env);
    if (auto* args = std::get_if<Args>(&outcome)) return std::move(*args);
    const auto& exit = std::get<ParseExit>(outcome);
    // Output goes first, then errors, then the process exits; this branch never returns.
    if (!exit.out.empty()) platform::term::print(exit.out);
    if (!exit.err.empty()) platform::term::eprint(exit.err);
    std::exit(exit.status);
}

}  // namespace kivi_cli
