#pragma once
// Text from outside the program (a service's answers, the contents and names
// of files) may hold control characters that would drive the terminal: move
// the cursor, erase the screen, set the window title. Everything the program
// writes to stdout and stderr passes through this filter first, so no such
// text reaches the terminal as it is.
//
// Each control character other than line feed and tab (C0, DEL and the C1
// range U+0080..U+009F) is shown as "\u{XX}", its code point in lower-case
// hex (the form quoted::quote uses): ESC shows as "\u{1b}", carriage return
// as "\u{d}". Backslashes stay as they are. Ill-formed UTF-8 shows as U+FFFD,
// as a lone byte could be taken for a C1 control.
//
// The program's own style escapes (those paint() writes) pass unchanged when
// styles are kept, i.e. when the stream shows colour; otherwise they are shown
// escaped like any other. Text from outside holding the very same escapes can
// colour itself, and nothing more.

#include <string>
#include <string_view>

namespace platform::term {

std::string escape_controls(std::string_view text, bool keep_styles);

}  // namespace platform::term
