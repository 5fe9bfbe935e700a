#pragma once
// The two choice lists: a single choice (arrows move, Enter chooses) and a
// multiple choice (arrows move, Space ticks or unticks, Enter submits the
// ticked options in list order). In both, typing narrows the options shown to
// those that hold the typed text (Backspace edits it); answers are always
// indices into the full list, and ticks survive a change of the filter.
//
// Option labels may carry style escapes: they are shown as they are where
// stderr shows colour, and without them elsewhere.

#include <optional>
#include <string>
#include <vector>

#include "platform/term_choice_cursor.hpp"
#include "platform/term_choice_filter.hpp"
#include "platform/term_prompt_model.hpp"

namespace platform::term {

struct ChoiceOptions {
    std::string question;
    std::vector<std::string> options;
    std::optional<std::string> help;
    size_t page_size = 7;
};

// What both lists share: the options, the filter and the cursor over the
// options the filter leaves.
class FilteredChoices {
public:
    explicit FilteredChoices(ChoiceOptions options);

    // Applies a moving or filtering key; false for others.
    bool apply(const Key& key);

    const ChoiceOptions& options() const { return options_; }
    const std::string& filter_text() const { return filter_.text(); }
    // The option under the cursor, as an index into the full list; none when
    // the filter leaves no option.
    std::optional<size_t> current() const;
    // The options on the page, as indices into the full list, in order.
    std::vector<size_t> page() const;
    // An option's label as stderr shows it.
    std::string label(size_t index) const;

private:
    ChoiceOptions options_;
    ChoiceFilter filter_;
    ChoiceCursor cursor_;
};

class SelectModel final : public PromptModel {
public:
    explicit SelectModel(ChoiceOptions options);

    Frame frame() const override;
    Reaction handle(const Key& key) override;
    const std::string& question() const override { return choices_.options().question; }
    std::string answer_summary() const override;
    bool hides_cursor() const override { return true; }

    // Index of the chosen option, once handle() gave Submit.
    size_t answer() const { return choices_.current().value_or(0); }

private:
    FilteredChoices choices_;
};

class MultiSelectModel final : public PromptModel {
public:
    explicit MultiSelectModel(ChoiceOptions options);

    Frame frame() const override;
    Reaction handle(const Key& key) override;
    const std::string& question() const override { return choices_.options().question; }
    std::string answer_summary() const override;
    bool hides_cursor() const override { return true; }

    // Indices of the ticked options, in list order.
    std::vector<size_t> answer() const;

private:
    FilteredChoices choices_;
    std::vector<bool> ticked_;
};

}  // namespace platform::term
