#pragma once
// The questions init asks while a data source is described, and the checks
// their answers must pass. Each helper asks once (re-asking on a rejected
// answer), prints nothing itself and gives back the answer exactly as typed,
// or the prompt's own error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/regex.hpp"

namespace kivi_cli::commands::init {

// A valid data-source name: ASCII letters, digits, "_" and "-", nothing else.
// Compiled on first use and shared for the rest of the run.
const platform::regex::Regex& NAME_REGEX();

// Answer checks: none accepts, a text is the rejection shown to the user.
std::optional<std::string> required_text_validator(std::string_view label, std::string_view answer);
std::optional<std::string> name_validator(std::string_view answer);
std::optional<std::string> password_validator(std::string_view answer);
std::optional<std::string> port_validator(std::string_view answer);
std::optional<std::string> credentials_path_validator(std::string_view answer);

platform::Result<std::string> prompt_required_text(std::string label, std::optional<std::string> help = std::nullopt);
platform::Result<std::string> prompt_validated_name(std::string label,
                                                    std::optional<std::string> default_name = std::nullopt);
platform::Result<std::string> prompt_password(std::string label);
platform::Result<std::uint16_t> prompt_u16_with_default(std::string label, std::string default_answer,
                                                        std::optional<std::string> help = std::nullopt);

}  // namespace kivi_cli::commands::init
