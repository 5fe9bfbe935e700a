#pragma once
// The look shared by every prompt: "? question" with the answer after it, the
// help line dimmed under it, a rejection message in red. Drawn on stderr, so
// the styles follow stderr's colour rule.

#include <string>
#include <string_view>

namespace platform::term {

// "? question" followed by a blank.
std::string question_prefix(std::string_view question);
// The line left standing once the question is answered.
std::string answered_line(std::string_view question, std::string_view answer);
// The line left standing when the question was cancelled or interrupted.
std::string aborted_line(std::string_view question, std::string_view what);
std::string help_line(std::string_view help);
std::string error_line(std::string_view message);
// A default answer or a hint shown after the question.
std::string hint(std::string_view text);
// The option under the cursor of a choice list, and the others.
std::string current_option(std::string_view text);
std::string other_option(std::string_view text);

}  // namespace platform::term
