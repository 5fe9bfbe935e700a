#pragma once
// The help texts of the command line, laid out from its definition.

#include <string>

#include "args_spec.hpp"

namespace kivi_cli::args_help {

// bin names the program in the usage lines.
std::string top_usage(const std::string& bin);
std::string command_usage(const std::string& bin, const args_spec::CommandSpec& spec);
std::string help_command_usage(const std::string& bin);

std::string top_help(const std::string& bin);
std::string command_help(const std::string& bin, const args_spec::CommandSpec& spec);
std::string help_command_help(const std::string& bin);

}  // namespace kivi_cli::args_help
