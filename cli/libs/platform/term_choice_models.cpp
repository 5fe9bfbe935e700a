/*
 * Renders the single and multiple choice lists as frames and turns keys into reactions. Both keep
 * a cursor over the full option list. The multiple choice list also keeps one tick per option,
 * indexed the same way.
 */
#include "platform/term_choice_models.hpp"

#include "platform/term_prompt_style.hpp"

namespace platform::term {
namespace {

constexpr std::string_view kSelectHint = "↑↓ to move, enter to select";
constexpr std::string_view kMultiSelectHint = "↑↓ to move, space to select, enter to confirm";

// A frame is the question line, one line per option on the cursor's page, and a help line. The
// help line shows the given help or else the list's own hint. label_of supplies each option's text
// by index.
Frame list_frame(const ChoiceOptions& options, const ChoiceCursor& cursor, std::string_view default_hint,
                 const auto& label_of) {
    Frame frame;
    frame.lines.push_back(question_prefix(options.question));
    for (size_t i = cursor.first_visible(); i < cursor.end_visible(); ++i) {
        const std::string label = label_of(i);
        frame.lines.push_back(i == cursor.position() ? current_option(label) : other_option(label));
    }
    frame.lines.push_back(help_line(options.help ? std::string_view(*options.help) : default_hint));
    return frame;
}

}  // namespace

SelectModel::SelectModel(ChoiceOptions options)
    : options_(std::move(options)), cursor_(options_.options.size(), options_.page_size) {}

Frame SelectModel::frame() const {
    return list_frame(options_, cursor_, kSelectHint, [this](size_t i) { return options_.options[i]; });
}

Reaction SelectModel::handle(const Key& key) {
    switch (key.code) {
        case KeyCode::Escape: return Reaction::Cancel;
        case KeyCode::Interrupt: return Reaction::Interrupt;
        // With nothing to choose there is no answer to give.
        case KeyCode::Enter: return options_.options.empty() ? Reaction::Continue : Reaction::Submit;
        // Keys the cursor does not move on are ignored but still keep the prompt going.
        default: cursor_.apply(key); return Reaction::Continue;
    }
}

MultiSelectModel::MultiSelectModel(ChoiceOptions options)
    : options_(std::move(options)),
      cursor_(options_.options.size(), options_.page_size),
      ticked_(options_.options.size(), false) {}

Frame MultiSelectModel::frame() const {
    return list_frame(options_, cursor_, kMultiSelectHint,
                      [this](size_t i) { return (ticked_[i] ? "[x] " : "[ ] ") + options_.options[i]; });
}

Reaction MultiSelectModel::handle(const Key& key) {
    switch (key.code) {
        case KeyCode::Escape: return Reaction::Cancel;
        case KeyCode::Interrupt: return Reaction::Interrupt;
        case KeyCode::Enter: return Reaction::Submit;
        case KeyCode::Char:
            // Space flips the tick of the option under the cursor, and the empty check keeps an
            // empty list from being indexed. Any other typed character does nothing.
            if (key.text == " " && !ticked_.empty()) ticked_[cursor_.position()] = !ticked_[cursor_.position()];
            return Reaction::Continue;
        default: cursor_.apply(key); return Reaction::Continue;
    }
}

std::vector<size_t> MultiSelectModel::answer() const {
    std::vector<size_t> chosen;
    for (size_t i = 0; i < ticked_.size(); ++i) {
        if (ticked_[i]) chosen.push_back(i);
    }
    return chosen;
}

// Joins the ticked labels as they are, escapes included, in list order: ticks on the first and
// third of a, b, c give "a, c".
std::string MultiSelectModel::answer_summary() const {
    std::string summary;
    for (size_t i : answer()) {
        if (!summary.empty()) summary += ", ";
        summary += options_.options[i];
    }
    return summary;
}

}  // namespace platform::term
