#pragma once
// What the user typed to narrow a choice list, and the options it leaves:
// those whose visible text (style escapes left out) holds the typed text,
// compared without regard to case.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/term_keys.hpp"

namespace platform::term {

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
    std::vector<size_t> matches_;
};

}  // namespace platform::term
