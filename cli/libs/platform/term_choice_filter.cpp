/*
 * Keeps a case-folded, escape-free copy of every option and recomputes the matching indices after
 * each edit to the typed text; a match is a plain substring search for the folded typed text in
 * each copy.
 */
#include "platform/term_choice_filter.hpp"

#include "platform/term_escapes.hpp"
#include "platform/unicode.hpp"
#include "platform/utf8.hpp"

namespace platform::term {

ChoiceFilter::ChoiceFilter(const std::vector<std::string>& options) {
    searchable_.reserve(options.size());
    for (const auto& option : options) searchable_.push_back(unicode::fold_case(strip_escapes(option)));
    update_matches();
}

bool ChoiceFilter::apply(const Key& key) {
    switch (key.code) {
        case KeyCode::Char: text_ += key.text; break;
        case KeyCode::Backspace:
            // Backspace on an empty filter still counts as handled, and the matches stay as they
            // are.
            if (text_.empty()) return true;
            text_.erase(utf8::previous_char_start(text_, text_.size()));
            break;
        default: return false;
    }
    update_matches();
    return true;
}

void ChoiceFilter::update_matches() {
    const std::string needle = unicode::fold_case(text_);
    matches_.clear();
    for (size_t i = 0; i < searchable_.size(); ++i) {
        if (searchable_[i].find(needle) != std::string::npos) matches_.push_back(i);
    }
}

}  // namespace platform::term
