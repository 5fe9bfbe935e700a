#pragma once
// The yes/no question: "y" or "yes", "n" or "no" (any case), Enter alone
// gives the default answer.

#include <optional>
#include <string>

#include "platform/term/prompt_model.hpp"
#include "platform/term/text_model.hpp"

namespace platform::term {

class ConfirmModel final : public PromptModel {
public:
    ConfirmModel(std::string question, bool default_answer, std::optional<std::string> help)
        : question_(std::move(question)), default_(default_answer), help_(std::move(help)) {}

    Frame frame() const override;
    Reaction handle(const Key& key) override;
    const std::string& question() const override { return question_; }
    std::string answer_summary() const override { return answer_ ? "Yes" : "No"; }

    // The answer, once handle() gave Submit.
    bool answer() const { return answer_; }

private:
    std::string question_;
    bool default_;
    std::optional<std::string> help_;
    LineEditor editor_;
    std::optional<std::string> error_;
    bool answer_ = false;
};

}  // namespace platform::term
