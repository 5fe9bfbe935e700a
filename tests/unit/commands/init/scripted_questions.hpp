/*
 * Stands in for ConnectionQuestions in tests. Every prompt method forwards to next with its kind
 * and with the label, default and help it was given, so each question is logged in the order asked
 * and answered from the front of the script. port and confirm then turn the scripted text into
 * their typed results.
 */
#pragma once
// Answers a data-source setup's questions from a script and records what was
// asked, one line per question: "kind|label|default|help" ("-" for none).

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "commands/init/connection_details.hpp"

namespace init_test {

class ScriptedQuestions final : public kivi_cli::commands::init::ConnectionQuestions {
public:
    // Each answer in order; none cancels that question. Confirmations take "y" or "n".
    explicit ScriptedQuestions(std::vector<std::optional<std::string>> answers)
        : answers_(answers.begin(), answers.end()) {}

    const std::vector<std::string>& asked() const { return asked_; }

    platform::Result<std::string> name(std::string label, std::optional<std::string> default_name) override {
        return next("name", label, default_name, std::nullopt);
    }
    platform::Result<std::string> required_text(std::string label, std::optional<std::string> help) override {
        return next("required", label, std::nullopt, help);
    }
    // An empty answer falls back to default_answer before std::stoul, so "" with default "5432"
    // yields 5432; non-numeric text makes std::stoul throw.
    platform::Result<std::uint16_t> port(std::string label, std::string default_answer, std::string help) override {
        auto answer = next("port", label, default_answer, help);
        if (!answer) return std::unexpected(answer.error());
        return static_cast<std::uint16_t>(std::stoul(answer->empty() ? default_answer : *answer));
    }
    platform::Result<std::string> secret(std::string label) override {
        return next("secret", label, std::nullopt, std::nullopt);
    }
    platform::Result<std::string> existing_file(std::string label, std::string help) override {
        return next("file", label, std::nullopt, help);
    }
    platform::Result<std::string> optional_text(std::string label) override {
        return next("optional", label, std::nullopt, std::nullopt);
    }
    // The default is only recorded, as "y" or "n"; the answer must be exactly "y" to give true, so
    // an empty answer is false whatever the default.
    platform::Result<bool> confirm(std::string question, bool default_answer) override {
        auto answer = next("confirm", question, default_answer ? "y" : "n", std::nullopt);
        if (!answer) return std::unexpected(answer.error());
        return *answer == "y";
    }

private:
    platform::Result<std::string> next(const std::string& kind, const std::string& label,
                                       const std::optional<std::string>& default_answer,
                                       const std::optional<std::string>& help) {
        // The question is logged before the script is checked, so a question with no answer left,
        // or one that is cancelled, still shows in asked().
        asked_.push_back(kind + "|" + label + "|" + default_answer.value_or("-") + "|" + help.value_or("-"));
        // An exhausted script is a plain failure, distinct from the cancellation that a nullopt
        // answer produces with std::errc::operation_canceled.
        if (answers_.empty()) return platform::fail("no scripted answer left");
        std::optional<std::string> answer = std::move(answers_.front());
        answers_.pop_front();
        if (!answer) {
            return std::unexpected(platform::Error("Operation was canceled by the user",
                                                   std::make_error_code(std::errc::operation_canceled)));
        }
        return *answer;
    }

    // The remaining answers, consumed from the front, one per question.
    std::deque<std::optional<std::string>> answers_;
    std::vector<std::string> asked_;
};

}  // namespace init_test
