/*
 * Implements the terminal side of the question seam. Each TerminalQuestions method moves its
 * arguments into one prompt call and returns that prompt's result unchanged, so a failed or
 * cancelled prompt reaches the setup flow as the error it reports. No state is kept between calls,
 * and the caller decides the order in which questions are asked.
 */
#include "commands/init/connection_questions.hpp"

#include <utility>

#include "commands/init/prompts.hpp"
#include "platform/term/prompt.hpp"

namespace kivi_cli::commands::init {

namespace term = platform::term;

platform::Result<std::string> TerminalQuestions::name(std::string label, std::optional<std::string> default_name) {
    return prompt_validated_name(std::move(label), std::move(default_name));
}

platform::Result<std::string> TerminalQuestions::required_text(std::string label, std::optional<std::string> help) {
    return prompt_required_text(std::move(label), std::move(help));
}

platform::Result<std::uint16_t> TerminalQuestions::port(std::string label, std::string default_answer,
                                                        std::string help) {
    return prompt_u16_with_default(std::move(label), std::move(default_answer), std::move(help));
}

platform::Result<std::string> TerminalQuestions::secret(std::string label) { return prompt_password(std::move(label)); }

// The only question assembled here rather than in prompts.hpp: a text prompt with no default,
// given credentials_path_validator as its single validator.
platform::Result<std::string> TerminalQuestions::existing_file(std::string label, std::string help) {
    return term::text(std::move(label), std::nullopt, std::move(help),
                      {[](const std::string& answer) { return credentials_path_validator(answer); }});
}

// Only the label is passed and no validator is given, so an empty answer is not refused here.
platform::Result<std::string> TerminalQuestions::optional_text(std::string label) {
    return term::text(std::move(label));
}

platform::Result<bool> TerminalQuestions::confirm(std::string question, bool default_answer) {
    return term::confirm(std::move(question), default_answer);
}

}  // namespace kivi_cli::commands::init
