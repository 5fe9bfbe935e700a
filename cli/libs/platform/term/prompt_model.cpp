/*
 * Builds the styled pieces every prompt draws: the "? question" prefix, the answered and aborted
 * lines, and the help, error, hint and option lines. Each piece passes its text through err with a
 * style.
 */
#include "platform/term/prompt_model.hpp"

#include <algorithm>

#include "platform/term/style.hpp"

namespace platform::term {

namespace {

constexpr Style kMark = bold_green;
constexpr Style kAnswer{Color::Cyan};

}  // namespace

// For "\n\nName", breaks is 2: two newlines, then the styled "?" and "Name". A question made only
// of newlines gets npos from find_first_not_of, which min clamps to its size, leaving empty
// question text.
std::string question_prefix(std::string_view question) {
    // A question that starts with line breaks gets blank lines above it.
    const size_t breaks = std::min(question.find_first_not_of('\n'), question.size());
    return std::string(breaks, '\n') + err("?", kMark) + " " + err(question.substr(breaks), bold) + " ";
}

std::string answered_line(std::string_view question, std::string_view answer) {
    return question_prefix(question) + err(answer, kAnswer);
}

std::string aborted_line(std::string_view question, std::string_view what) {
    return question_prefix(question) + err(what, dim);
}

std::string help_line(std::string_view help) { return err(help, dim); }

std::string error_line(std::string_view message) { return err(std::string("✗ ") + std::string(message), red); }

std::string hint(std::string_view text) { return err(text, dim); }

std::string current_option(std::string_view text) { return err(std::string("> ") + std::string(text), kAnswer); }

std::string other_option(std::string_view text) { return "  " + std::string(text); }

}  // namespace platform::term
