#include "args.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "platform/term_output.hpp"
#include "platform/utf8.hpp"

namespace kivi_cli {
namespace {

constexpr std::string_view kCommandName = "KivAI";
constexpr std::string_view kVersion = "1.1.8";
constexpr std::string_view kDescription = "Kiv CLI - 管理语义模型并与 KivAI API 交互。";
constexpr std::string_view kHelpCommand = "help";
constexpr std::string_view kHelpCommandDescription = "Print this message or the help of the given subcommand";
constexpr int kUsageStatus = 2;

// One option of a command: what the parser is given and what the help shows.
struct OptionSpec {
    std::string_view id{};            // names the field the option fills
    std::string_view short_name{};    // without the dash; empty when none
    std::string_view long_name{};     // without the dashes
    std::string_view value_name{};    // empty for a flag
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

const OptionSpec kHelpOption{.id = "help", .short_name = "h", .long_name = "help", .help = "Print help"};
const OptionSpec kVersionOption{.id = "version", .short_name = "V", .long_name = "version", .help = "Print version"};

const std::vector<CommandSpec>& command_specs() {
    static const std::vector<CommandSpec> specs = {
        {"init",
         "初始化一个新的 KivAI 项目",
         {
             {.id = "destination_path",
              .long_name = "destination-path",
              .value_name = "DESTINATION_PATH",
              .help = "创建 kiv.yml 文件的路径（默认为当前目录）"},
         }},
        {"auth",
         "使用 KivAI API 进行身份验证",
         {
             {.id = "host", .long_name = "host", .value_name = "HOST", .help = "KivAI API 服务端地址（URL）",
              .env = "KIVI_HOST"},
             {.id = "api_key", .long_name = "api-key", .value_name = "API_KEY", .help = "你的 KivAI API 密钥",
              .env = "KIVI_API_KEY"},
             {.id = "no_save", .long_name = "no-save", .help = "不将凭据保存到磁盘"},
             {.id = "clear", .long_name = "clear", .help = "清除保存的凭据"},
             {.id = "local", .long_name = "local", .help = "使用本地 KivAI API", .group = "api_mode"},
             {.id = "cloud", .long_name = "cloud", .help = "使用云端 KivAI API", .group = "api_mode"},
         }},
        {"deploy",
         "",
         {
             {.id = "path", .long_name = "path", .value_name = "PATH"},
             {.id = "dry_run", .long_name = "dry-run", .default_text = "false"},
             {.id = "recursive", .long_name = "recursive", .help = "递归搜索子目录中的模型文件",
              .default_text = "true"},
         }},
        {"generate",
         "从 dbt 项目生成或更新语义模型 YAML 定义",
         {
             {.id = "path",
              .long_name = "path",
              .value_name = "PATH",
              .help = "可选路径到特定的 dbt 模型 .sql 文件或要处理的 dbt 模型目录。 "
                      "如果未提供，则根据 kiv.yml 中的 'model_paths' 处理模型。"},
             {.id = "output-file",
              .short_name = "o",
              .long_name = "target-semantic-file",
              .value_name = "output-file",
              .help = "生成的语义模型文件所在的基础目录（不存在时创建；相对路径相对于项目目录）。 "
                      "如果未提供，则使用 kiv.yml 中第一个项目的 'semantic_model_paths' 的第一项；"
                      "两者都没有时，文件写在其 SQL 文件旁边。"},
         }},
        {"parse",
         "解析和验证语义模型 YAML 定义",
         {
             {.id = "path",
              .long_name = "path",
              .value_name = "PATH",
              .help = "可选路径到特定的模型 .yml 文件或要处理的模型目录。 "
                      "如果未提供，则根据 kiv.yml 或当前工作目录处理模型。"},
         }},
    };
    return specs;
}

const CommandSpec* find_command(std::string_view name) {
    for (const auto& spec : command_specs()) {
        if (spec.name == name) return &spec;
    }
    return nullptr;
}

// ---------------------------------------------------------------- help texts

struct HelpRow {
    std::string left;
    std::string right;
};

struct HelpSection {
    std::string_view title;
    std::vector<HelpRow> rows;
};

std::string option_left(const OptionSpec& option) {
    // Every command has -h, so long-only options are indented to line up.
    std::string left = option.short_name.empty() ? "    " : "-" + std::string(option.short_name) + ", ";
    left += "--" + std::string(option.long_name);
    if (!option.is_flag()) left += " <" + std::string(option.value_name) + ">";
    return left;
}

std::string option_right(const OptionSpec& option) {
    std::string right(option.help);
    auto append = [&right](const std::string& piece) {
        if (!right.empty()) right += ' ';
        right += piece;
    };
    if (!option.default_text.empty()) append("[default: " + std::string(option.default_text) + "]");
    if (!option.env.empty()) append("[env: " + std::string(option.env) + "]");
    return right;
}

std::string render_help(std::string_view description, const std::string& usage,
                        const std::vector<HelpSection>& sections) {
    std::string text;
    if (!description.empty()) {
        text += description;
        text += "\n\n";
    }
    text += "Usage: " + usage + "\n";
    for (const auto& section : sections) {
        text += "\n";
        text += section.title;
        text += ":\n";
        size_t width = 0;
        for (const auto& row : section.rows) width = std::max(width, row.left.size());
        for (const auto& row : section.rows) {
            std::string line = "  " + row.left;
            if (!row.right.empty()) line += std::string(width - row.left.size() + 2, ' ') + row.right;
            text += line + "\n";
        }
    }
    return text;
}

std::string top_help(const std::string& bin) {
    HelpSection commands{"Commands", {}};
    for (const auto& spec : command_specs()) commands.rows.push_back({std::string(spec.name), std::string(spec.description)});
    commands.rows.push_back({std::string(kHelpCommand), std::string(kHelpCommandDescription)});
    HelpSection options{"Options", {}};
    for (const OptionSpec* option : {&kHelpOption, &kVersionOption}) {
        options.rows.push_back({option_left(*option), option_right(*option)});
    }
    return render_help(kDescription, bin + " [OPTIONS] <COMMAND>", {commands, options});
}

std::string command_help(const std::string& bin, const CommandSpec& spec) {
    HelpSection options{"Options", {}};
    for (const auto& option : spec.options) options.rows.push_back({option_left(option), option_right(option)});
    options.rows.push_back({option_left(kHelpOption), option_right(kHelpOption)});
    return render_help(spec.description, bin + " " + std::string(spec.name) + " [OPTIONS]", {options});
}

std::string help_command_help(const std::string& bin) {
    HelpSection arguments{"Arguments", {{"[COMMAND]", "The subcommand whose help to print"}}};
    HelpSection options{"Options", {{option_left(kHelpOption), option_right(kHelpOption)}}};
    return render_help(kHelpCommandDescription, bin + " help [COMMAND]", {arguments, options});
}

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
        if (help_command) return path(bin) + " [COMMAND]";
        if (command != nullptr) return path(bin) + " [OPTIONS]";
        return bin + " [OPTIONS] <COMMAND>";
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
            return usage_error(bin, level, "the option '" + option_display(option) + "' cannot be given more than once");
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
                        return usage_error(bin, level,
                                           "the flag '-" + letter + "' takes no value, got '" + arg.substr(pos + 2) + "'");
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
