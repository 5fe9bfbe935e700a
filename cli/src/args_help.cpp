/*
 * Builds the help texts as plain strings from the command table in args_spec. Each text is a
 * description, a usage line and titled sections of two-column rows. render_help aligns the right
 * column in each section separately. top_help lists every table command plus the help command,
 * then -h and -V. command_help lists one command's options followed by -h. help_command_help
 * describes the help command itself.
 */
#include "args_help.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

namespace kivi_cli::args_help {

using args_spec::CommandSpec;
using args_spec::kDescription;
using args_spec::kHelpCommand;
using args_spec::kHelpCommandDescription;
using args_spec::kHelpOption;
using args_spec::kVersionOption;
using args_spec::OptionSpec;

namespace {

// One line of a section: the left column is the name or option syntax, and the right is its
// explanation, which may be empty.
struct HelpRow {
    std::string left;
    std::string right;
};

struct HelpSection {
    std::string_view title;
    std::vector<HelpRow> rows;
};

// Produces the left column, for example "-o, --target-semantic-file <output-file>", or for a
// long-only option "    --path <PATH>". A flag has no value_name, so it gets no "<...>" part.
std::string option_left(const OptionSpec& option) {
    // Every command has -h, so long-only options are indented to line up.
    std::string left = option.short_name.empty() ? "    " : "-" + std::string(option.short_name) + ", ";
    left += "--" + std::string(option.long_name);
    if (!option.is_flag()) left += " <" + std::string(option.value_name) + ">";
    return left;
}

// Produces the right column: the help text, then "[default: ...]" and "[env: ...]" when set.
// Example: dry-run has no help, so its column is just "[default: false]" with no leading space.
std::string option_right(const OptionSpec& option) {
    std::string right(option.help);
    // Separates pieces with one space, but only after text that is already there.
    auto append = [&right](const std::string& piece) {
        if (!right.empty()) right += ' ';
        right += piece;
    };
    if (!option.default_text.empty()) append("[default: " + std::string(option.default_text) + "]");
    if (!option.env.empty()) append("[env: " + std::string(option.env) + "]");
    return right;
}

// An empty description, such as deploy's, is skipped together with its blank line. The text then
// starts at "Usage:".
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
        // The width is the widest left column of this section only, so different sections can
        // align differently.
        size_t width = 0;
        for (const auto& row : section.rows) width = std::max(width, row.left.size());
        for (const auto& row : section.rows) {
            std::string line = "  " + row.left;
            // Pads to that width plus two spaces. Example: with a widest left of 10, a row with
            // left size 4 gets 8 spaces. A row with no right text gets no trailing padding.
            if (!row.right.empty()) line += std::string(width - row.left.size() + 2, ' ') + row.right;
            text += line + "\n";
        }
    }
    return text;
}

}  // namespace

std::string top_usage(const std::string& bin) { return bin + " [OPTIONS] <COMMAND>"; }

std::string command_usage(const std::string& bin, const CommandSpec& spec) {
    return bin + " " + std::string(spec.name) + " [OPTIONS]";
}

std::string help_command_usage(const std::string& bin) { return bin + " " + std::string(kHelpCommand) + " [COMMAND]"; }

std::string top_help(const std::string& bin) {
    HelpSection commands{"Commands", {}};
    for (const auto& spec : args_spec::command_specs()) {
        commands.rows.push_back({std::string(spec.name), std::string(spec.description)});
    }
    // The help command is not in command_specs, so it is appended last by hand.
    commands.rows.push_back({std::string(kHelpCommand), std::string(kHelpCommandDescription)});
    HelpSection options{"Options", {}};
    for (const OptionSpec* option : {&kHelpOption, &kVersionOption}) {
        options.rows.push_back({option_left(*option), option_right(*option)});
    }
    return render_help(kDescription, top_usage(bin), {commands, options});
}

std::string command_help(const std::string& bin, const CommandSpec& spec) {
    HelpSection options{"Options", {}};
    for (const auto& option : spec.options) {
        options.rows.push_back({option_left(option), option_right(option)});
    }
    // Every command's help ends with -h, after the command's own options.
    options.rows.push_back({option_left(kHelpOption), option_right(kHelpOption)});
    return render_help(spec.description, command_usage(bin, spec), {options});
}

std::string help_command_help(const std::string& bin) {
    HelpSection arguments{"Arguments", {{"[COMMAND]", "The subcommand whose help to print"}}};
    HelpSection options{"Options", {{option_left(kHelpOption), option_right(kHelpOption)}}};
    return render_help(kHelpCommandDescription, help_command_usage(bin), {arguments, options});
}

}  // namespace kivi_cli::args_help
