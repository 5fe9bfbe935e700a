#pragma once
// Questions asked on the terminal.
//
// Keys are read from stdin and the question is drawn on stderr, so stdout
// carries only the program's own output (anything written to stdout before
// is flushed first). Both must be terminals. While a question is open the
// terminal is in raw mode; its previous mode is restored on every way out.
// A stop (SIGTSTP) gives the terminal back for as long as the program is
// stopped; once continued, the question sets raw mode again and is redrawn.
//
// Each question gives the answer, or fails with one of these messages:
//   "Operation was canceled by the user"     Esc       (code std::errc::operation_canceled)
//   "Operation was interrupted by the user"  Ctrl-C    (code std::errc::interrupted)
//   "The input device is not a TTY"          stdin is not a terminal (code ENOTTY)
//   "The output device is not a TTY"         stderr is not a terminal (code ENOTTY)
//   "The input device was closed"            the terminal went away (code std::errc::io_error)
// A question that was answered stays on screen as "? question answer".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/term/prompt_model.hpp"

namespace platform::term {

inline constexpr std::string_view kCanceledMessage = "Operation was canceled by the user";
inline constexpr std::string_view kInterruptedMessage = "Operation was interrupted by the user";
inline constexpr std::string_view kInputNotTtyMessage = "The input device is not a TTY";
inline constexpr std::string_view kOutputNotTtyMessage = "The output device is not a TTY";

// Yes/no: "y", "yes", "n" or "no" in any case; Enter alone gives the default.
Result<bool> confirm(std::string question, bool default_answer, std::optional<std::string> help = std::nullopt);

// Free text. An empty input gives the default answer when there is one. The
// validators test the final answer in order; the first rejection is shown and
// the question stays open.
Result<std::string> text(std::string question, std::optional<std::string> default_answer = std::nullopt,
                         std::optional<std::string> help = std::nullopt, std::vector<Validator> validators = {});

// Masked free text: every character typed shows as "*". Asked once.
Result<std::string> password(std::string question, std::optional<std::string> help = std::nullopt,
                             std::vector<Validator> validators = {});

// One option out of a list: arrows move, Enter chooses. Gives its index.
// At most `page_size` options are shown at a time. Fails when there are none.
Result<size_t> select(std::string question, std::vector<std::string> options,
                      std::optional<std::string> help = std::nullopt, size_t page_size = 7);

// Any number of options: arrows move, Space ticks or unticks, Enter submits.
// Gives the indices of the ticked options in list order (possibly none).
Result<std::vector<size_t>> multi_select(std::string question, std::vector<std::string> options,
                                         std::optional<std::string> help = std::nullopt, size_t page_size = 7);

// Runs a prompt model on the terminal until it is answered, cancelled or
// interrupted. The functions above are built on it.
Status run_prompt(PromptModel& model);

}  // namespace platform::term
