#pragma once
// The cursor of a choice list and the page of options around it: at most
// `page_size` options are shown, and the page scrolls to keep the cursor in
// view. Up on the first option goes to the last and Down on the last to the
// first; PageUp and PageDown move a page, stopping at the ends.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/term/keys.hpp"
#include "platform/term/prompt_model.hpp"

namespace platform::term {

class ChoiceCursor {
public:
    ChoiceCursor(size_t count, size_t page_size);

    // Applies a moving key (Up, Down, PageUp, PageDown, Home, End); false for others.
    bool apply(const Key& key);
    // Puts the cursor on `position` (< count), scrolling the page to it.
    void move_to(size_t position);

    size_t position() const { return position_; }
    // The options shown: [first_visible, end_visible).
    size_t first_visible() const { return first_; }
    size_t end_visible() const;

private:
    size_t count_;
    size_t page_size_;
    size_t position_ = 0;
    size_t first_ = 0;
};

// What the user typed to narrow a choice list, and the options it leaves:
// those whose visible text (style escapes left out) holds the typed text,
// compared without regard to case.
class ChoiceFilter {
public:
    explicit ChoiceFilter(const std::vector<std::string>& options);

    // A typed character extends the filter, Backspace takes its last
    // character off. False for other keys.
    bool apply(const Key& key);

    const std::string& text() const { return text_; }
    // Indices of the options that match, in list order (all while the filter is empty).
    const std::vector<size_t>& matches() const { return matches_; }

private:
    void update_matches();

    // Each option's visible text, case-folded.
    std::vector<std::string> searchable_;
    std::string text_;
    std::string folded_;  // text_ case-folded
    std::vector<size_t> matches_;
};

// The two choice lists: a single choice (arrows move, Enter chooses) and a
// multiple choice (arrows move, Space ticks or unticks, Enter submits the
// ticked options in list order). In both, typing narrows the options shown to
// those that hold the typed text (Backspace edits it); answers are always
// indices into the full list, and ticks survive a change of the filter.
//
// Option labels may carry style escapes: they are shown as they are where
// stderr shows colour, and without them elsewhere.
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
