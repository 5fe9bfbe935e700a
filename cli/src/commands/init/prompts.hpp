#pragma once
// What init asks on the terminal and how it shows its long steps: the
// questions asked while a data source is described and the checks their
// answers must pass, the list typed as one answer, and the spinner of the
// credentials check and the data-source registration. Each question helper
// asks once (re-asking on a rejected answer), prints nothing itself and gives
// back the answer exactly as typed, or the prompt's own error.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/regex.hpp"
#include "platform/term/spinner.hpp"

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

// The answer split at every ",", each piece trimmed of Unicode white space,
// empty pieces dropped, the rest in order.
std::vector<std::string> split_answer_list(std::string_view answer);

// The spinner of the long steps, started and ticking, showing `message`:
// braille frames, a steady tick of 100 ms, on stderr.
std::unique_ptr<platform::term::Spinner> start_init_spinner(std::string message);

}  // namespace kivi_cli::commands::init
