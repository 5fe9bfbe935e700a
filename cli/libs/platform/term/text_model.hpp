#pragma once
// The free-text question, plain or masked: a line editor, a default answer
// given for an empty input, and validators run on every submit.

#include <optional>
#include <string>
#include <vector>

#include "platform/term/line_editor.hpp"
#include "platform/term/prompt_model.hpp"

namespace platform::term {

struct TextOptions {
    std::string question;
    std::optional<std::string> default_answer;
    std::optional<std::string> help;
    std::vector<Validator> validators;
    // Masked input shows this character for each one typed.
    std::optional<char> mask;
};

class TextModel final : public PromptModel {
public:
    explicit TextModel(TextOptions options) : options_(std::move(options)) {}

    Frame frame() const override;
    Reaction handle(const Key& key) override;
    const std::string& question() const override { return options_.question; }
    std::string answer_summary() const override;

    // The accepted answer, once handle() gave Submit.
    const std::string& answer() const { return answer_; }

private:
    std::string shown(const std::string& text) const;

    TextOptions options_;
    LineEditor editor_;
    std::optional<std::string> error_;
    std::string answer_;
};

}  // namespace platform::term
