#pragma once
// The two choice lists: a single choice (arrows move, Enter chooses) and a
// multiple choice (arrows move, Space ticks or unticks, Enter submits the
// ticked options in list order).

#include <optional>
#include <string>
#include <vector>

#include "platform/term_choice_cursor.hpp"
#include "platform/term_prompt_model.hpp"

namespace platform::term {

struct ChoiceOptions {
    std::string question;
    std::vector<std::string> options;
    std::optional<std::string> help;
    size_t page_size = 7;
};

class SelectModel final : public PromptModel {
public:
    explicit SelectModel(ChoiceOptions options);

    Frame frame() const override;
    Reaction handle(const Key& key) override;
    const std::string& question() const override { return options_.question; }
    std::string answer_summary() const override { return options_.options.at(cursor_.position()); }
    bool hides_cursor() const override { return true; }

    // Index of the chosen option.
    size_t answer() const { return cursor_.position(); }

private:
    ChoiceOptions options_;
    ChoiceCursor cursor_;
};

class MultiSelectModel final : public PromptModel {
public:
    explicit MultiSelectModel(ChoiceOptions options);

    Frame frame() const override;
    Reaction handle(const Key& key) override;
    const std::string& question() const override { return options_.question; }
    std::string answer_summary() const override;
    bool hides_cursor() const override { return true; }

    // Indices of the ticked options, in list order.
    std::vector<size_t> answer() const;

private:
    ChoiceOptions options_;
    ChoiceCursor cursor_;
    std::vector<bool> ticked_;
};

}  // namespace platform::term
