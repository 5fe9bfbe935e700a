/*
 * Implements the choice prompts: ChoiceFilter keeps, for the typed text, the indices of options
 * whose case-folded, escape-free text contains it; ChoiceCursor moves over those matches and
 * scrolls a page of them; FilteredChoices ties the two, rebuilding the cursor whenever the filter
 * changes. SelectModel and MultiSelectModel turn keys into Reactions and draw a Frame through
 * list_frame: the question with the filter text, the page of labels and a help line. Answers are
 * indices into the full option list.
 */
#include "platform/term/choice.hpp"

#include <algorithm>

#include "platform/term/prompt_model.hpp"
#include "platform/term/style.hpp"
#include "platform/utf8.hpp"

namespace platform::term {

ChoiceCursor::ChoiceCursor(size_t count, size_t page_size)
    : count_(count), page_size_(std::max<size_t>(page_size, 1)) {}

size_t ChoiceCursor::end_visible() const { return std::min(first_ + page_size_, count_); }

void ChoiceCursor::move_to(size_t position) {
    position_ = position;
    if (position_ < first_) first_ = position_;
    // Example: page size 7, first 0, moving to 9 sets first to 3, so options 3 to 9 show.
    if (position_ >= first_ + page_size_) first_ = position_ + 1 - page_size_;
}

bool ChoiceCursor::apply(const Key& key) {
    if (count_ == 0) return false;
    const size_t last = count_ - 1;
    switch (key.code) {
        case KeyCode::Up: move_to(position_ == 0 ? last : position_ - 1); return true;
        case KeyCode::Down: move_to(position_ == last ? 0 : position_ + 1); return true;
        // Example: page size 7, position 10 goes to 3 and position 5 to 0.
        case KeyCode::PageUp: move_to(position_ > page_size_ ? position_ - page_size_ : 0); return true;
        case KeyCode::PageDown: move_to(std::min(position_ + page_size_, last)); return true;
        case KeyCode::Home: move_to(0); return true;
        case KeyCode::End: move_to(last); return true;
        default: return false;
    }
}

ChoiceFilter::ChoiceFilter(const std::vector<std::string>& options) {
    searchable_.reserve(options.size());
    // Folding is done once here, so each keystroke only folds the typed text.
    for (const auto& option : options) searchable_.push_back(unicode::fold_case(strip_escapes(option)));
    update_matches();
}

bool ChoiceFilter::apply(const Key& key) {
    switch (key.code) {
        case KeyCode::Char:
            // Case folding goes character by character, so the folded text
            // grows by the folded key. A longer text matches only options the
            // shorter one matched: a long paste costs no more than its length.
            text_ += key.text;
            folded_ += unicode::fold_case(key.text);
            std::erase_if(matches_, [this](size_t i) { return searchable_[i].find(folded_) == std::string::npos; });
            return true;
        case KeyCode::Backspace:
            if (text_.empty()) return true;
            text_.erase(utf8::previous_char_start(text_, text_.size()));
            // Removing a character can widen the matches, so the folded text is rebuilt and every
            // option scanned again.
            folded_ = unicode::fold_case(text_);
            update_matches();
            return true;
        default: return false;
    }
}

void ChoiceFilter::update_matches() {
    matches_.clear();
    for (size_t i = 0; i < searchable_.size(); ++i) {
        // An empty folded text is found in every option, so all options match at the start and
        // after the filter is cleared.
        if (searchable_[i].find(folded_) != std::string::npos) matches_.push_back(i);
    }
}

namespace {

constexpr std::string_view kSelectHint = "↑↓ to move, enter to select, type to filter";
constexpr std::string_view kMultiSelectHint = "↑↓ to move, space to select, enter to confirm, type to filter";

Frame list_frame(const FilteredChoices& choices, std::string_view default_hint, const auto& label_of) {
    const ChoiceOptions& options = choices.options();
    Frame frame;
    frame.lines.push_back(question_prefix(options.question) + choices.filter_text());
    const std::optional<size_t> current = choices.current();
    // page() holds full-list indices, so comparing each with current() marks the option under the
    // cursor.
    for (size_t index : choices.page()) {
        const std::string label = label_of(index);
        frame.lines.push_back(index == current ? current_option(label) : other_option(label));
    }
    frame.lines.push_back(help_line(options.help ? std::string_view(*options.help) : default_hint));
    return frame;
}

}  // namespace

// options_ is declared before filter_ and cursor_, so both read the moved-in options rather than
// the moved-from parameter.
FilteredChoices::FilteredChoices(ChoiceOptions options)
    : options_(std::move(options)), filter_(options_.options), cursor_(options_.options.size(), options_.page_size) {}

bool FilteredChoices::apply(const Key& key) {
    // Moving keys are tried first; a key that neither moves nor filters leaves everything
    // unchanged.
    if (cursor_.apply(key)) return true;
    const std::optional<size_t> before = current();
    if (!filter_.apply(key)) return false;
    // The option under the cursor stays under it while the filter keeps it.
    const auto& matches = filter_.matches();
    // Example: matches were 0 to 9 with the cursor on 4; typing leaves 2, 4 and 8, so the cursor
    // goes to position 1, still option 4; had 4 dropped out, it would rest on the first match.
    cursor_ = ChoiceCursor(matches.size(), options_.page_size);
    if (before) {
        const auto kept = std::find(matches.begin(), matches.end(), *before);
        if (kept != matches.end()) cursor_.move_to(static_cast<size_t>(kept - matches.begin()));
    }
    return true;
}

std::optional<size_t> FilteredChoices::current() const {
    const auto& matches = filter_.matches();
    if (matches.empty()) return std::nullopt;
    // The cursor counts as many entries as matches_, since it is rebuilt at each filter change, so
    // its position lies within matches_.
    return matches[cursor_.position()];
}

std::vector<size_t> FilteredChoices::page() const {
    const auto& matches = filter_.matches();
    return {matches.begin() + static_cast<std::ptrdiff_t>(cursor_.first_visible()),
            matches.begin() + static_cast<std::ptrdiff_t>(cursor_.end_visible())};
}

std::string FilteredChoices::label(size_t index) const {
    const std::string& label = options_.options.at(index);
    // Labels keep their style escapes only when stderr shows colour.
    return color_enabled(Stream::Err) ? label : strip_escapes(label);
}

SelectModel::SelectModel(ChoiceOptions options) : choices_(std::move(options)) {}

Frame SelectModel::frame() const {
    return list_frame(choices_, kSelectHint, [this](size_t i) { return choices_.label(i); });
}

Reaction SelectModel::handle(const Key& key) {
    switch (key.code) {
        case KeyCode::Escape: return Reaction::Cancel;
        case KeyCode::Interrupt: return Reaction::Interrupt;
        // With nothing to choose there is no answer to give.
        case KeyCode::Enter: return choices_.current() ? Reaction::Submit : Reaction::Continue;
        default: choices_.apply(key); return Reaction::Continue;
    }
}

std::string SelectModel::answer_summary() const { return choices_.label(answer()); }

// ticked_ is indexed by full-list position, so ticks outlast any filter.
MultiSelectModel::MultiSelectModel(ChoiceOptions options)
    : choices_(std::move(options)), ticked_(choices_.options().options.size(), false) {}

Frame MultiSelectModel::frame() const {
    return list_frame(choices_, kMultiSelectHint,
                      [this](size_t i) { return (ticked_[i] ? "[x] " : "[ ] ") + choices_.label(i); });
}

Reaction MultiSelectModel::handle(const Key& key) {
    switch (key.code) {
        case KeyCode::Escape: return Reaction::Cancel;
        case KeyCode::Interrupt: return Reaction::Interrupt;
        case KeyCode::Enter: return Reaction::Submit;
        default:
            // Space ticks; it is never part of the filter here.
            if (key.code == KeyCode::Char && key.text == " ") {
                // With no option under the cursor, Space does nothing.
                if (const auto current = choices_.current()) ticked_[*current] = !ticked_[*current];
                return Reaction::Continue;
            }
            choices_.apply(key);
            return Reaction::Continue;
    }
}

// Ticks come back in list order, not in the order they were made.
std::vector<size_t> MultiSelectModel::answer() const {
    std::vector<size_t> chosen;
    for (size_t i = 0; i < ticked_.size(); ++i) {
        if (ticked_[i]) chosen.push_back(i);
    }
    return chosen;
}

std::string MultiSelectModel::answer_summary() const {
    std::string summary;
    for (size_t i : answer()) {
        if (!summary.empty()) summary += ", ";
        summary += choices_.label(i);
    }
    return summary;
}

}  // namespace platform::term
