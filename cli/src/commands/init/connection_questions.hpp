#pragma once
// The questions a data-source setup asks, as one seam: on the terminal they
// are the prompts of prompts.hpp; tests answer them from a script, so the
// setup's questions and what it makes of the answers can be checked without
// a terminal.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/error.hpp"

namespace kivi_cli::commands::init {

class ConnectionQuestions {
public:
    virtual ~ConnectionQuestions() = default;

    // The data-source name (prompt_validated_name).
    virtual platform::Result<std::string> name(std::string label, std::optional<std::string> default_name) = 0;
    // A required answer (prompt_required_text).
    virtual platform::Result<std::string> required_text(std::string label, std::optional<std::string> help) = 0;
    // A port number with a default (prompt_u16_with_default).
    virtual platform::Result<std::uint16_t> port(std::string label, std::string default_answer, std::string help) = 0;
    // A masked answer (prompt_password).
    virtual platform::Result<std::string> secret(std::string label) = 0;
    // The path of a file that must exist (credentials_path_validator).
    virtual platform::Result<std::string> existing_file(std::string label, std::string help) = 0;
    // Free text that may be left empty.
    virtual platform::Result<std::string> optional_text(std::string label) = 0;
    // Yes or no.
    virtual platform::Result<bool> confirm(std::string question, bool default_answer) = 0;
};

// The questions asked on the terminal.
class TerminalQuestions final : public ConnectionQuestions {
public:
    platform::Result<std::string> name(std::string label, std::optional<std::string> default_name) override;
    platform::Result<std::string> required_text(std::string label, std::optional<std::string> help) override;
    platform::Result<std::uint16_t> port(std::string label, std::string default_answer, std::string help) override;
    platform::Result<std::string> secret(std::string label) override;
    platform::Result<std::string> existing_file(std::string label, std::string help) override;
    platform::Result<std::string> optional_text(std::string label) override;
    platform::Result<bool> confirm(std::string question, bool default_answer) override;
};

}  // namespace kivi_cli::commands::init
