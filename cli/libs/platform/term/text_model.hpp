#pragma once
// The free-text question, plain or masked: a line editor, a default answer
// given for an empty input, and validators run on every submit.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/term/keys.hpp"
#include "platform/term/prompt_model.hpp"

namespace platform::term {

// The text a user types into a prompt and the cursor within it. Cursor moves
// and deletions work on whole UTF-8 characters, never inside one.
class LineEditor {
public:
    // Applies an editing key (characters, Backspace, Delete, Left, Right,
    // Home, End). Gives false for keys that do not edit.
    bool apply(const Key& key);

    void insert(std::string_view text);
    void backspace();
    void delete_forward();
    void move_left();
    void move_right();
    void move_home() { cursor_ = 0; }
    void move_end() { cursor_ = text_.size(); }

    const std::string& text() const { return text_; }
    // Byte offset of the cursor in text().
    size_t cursor() const { return cursor_; }

private:
    std::string text_;
    size_t cursor_ = 0;
};

struct TextOptions {
    std::string question;
    std::optional<std::string> default_answer;
    std::optional<std::string> help;
    std::vector<Validator> validators;
    // Masked input shows this character for each one typed.
    std::optional<char> mask;
};

class TextModel final : public PromptModel {
public:
    explicit TextModel(TextOptions options) : options_(std::move(options)) {}

    Frame frame() const override;
    Reaction handle(const Key& key) override;
    const std::string& question() const override { return options_.question; }
    std::string answer_summary() const override;

    // The accepted answer, once handle() gave Submit.
    const std::string& answer() const { return answer_; }

private:
    std::string shown(const std::string& text) const;

    TextOptions options_;
    LineEditor editor_;
    std::optional<std::string> error_;
    std::string answer_;
};

}  // namespace platform::term
