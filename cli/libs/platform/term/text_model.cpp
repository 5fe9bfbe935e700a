#include "platform/term/text_model.hpp"

#include "platform/term/prompt_style.hpp"
#include "platform/utf8.hpp"

namespace platform::term {

std::string TextModel::shown(const std::string& text) const {
    if (!options_.mask) return text;
    return std::string(utf8::char_count(text), *options_.mask);
}

Frame TextModel::frame() const {
    std::string first = question_prefix(options_.question);
    if (options_.default_answer && !options_.mask) first += hint("[" + *options_.default_answer + "]") + " ";
    const std::string& input = editor_.text();
    first += shown(input.substr(0, editor_.cursor()));
    const size_t cursor_offset = first.size();
    first += shown(input.substr(editor_.cursor()));

    Frame frame;
    frame.lines.push_back(std::move(first));
    if (error_) frame.lines.push_back(error_line(*error_));
    if (options_.help) frame.lines.push_back(help_line(*options_.help));
    frame.cursor = Frame::Cursor{0, cursor_offset};
    return frame;
}

Reaction TextModel::handle(const Key& key) {
    switch (key.code) {
        case KeyCode::Escape: return Reaction::Cancel;
        case KeyCode::Interrupt: return Reaction::Interrupt;
        case KeyCode::Enter: {
            std::string answer = editor_.text();
            if (answer.empty() && options_.default_answer) answer = *options_.default_answer;
            for (const auto& validator : options_.validators) {
                if (auto rejection = validator(answer)) {
                    error_ = std::move(*rejection);
                    return Reaction::Continue;
                }
            }
            answer_ = std::move(answer);
            return Reaction::Submit;
        }
        default: editor_.apply(key); return Reaction::Continue;
    }
}

std::string TextModel::answer_summary() const { return shown(answer_); }

}  // namespace platform::term
