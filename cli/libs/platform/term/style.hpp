#pragma once
// Styled text for the terminal: bold, dim and the colours the output uses.
// Escapes are written only when the target stream shows colour.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::term {

enum class Stream { Out, Err };

enum class Color { None, Red, Green, Yellow, Blue, Magenta, Cyan, White };

struct Style {
    Color color = Color::None;
    bool bold = false;
    bool dim = false;
};

inline constexpr Style bold{Color::None, true, false};
inline constexpr Style dim{Color::None, false, true};
inline constexpr Style red{Color::Red};
inline constexpr Style green{Color::Green};
inline constexpr Style yellow{Color::Yellow};
inline constexpr Style blue{Color::Blue};
inline constexpr Style cyan{Color::Cyan};
inline constexpr Style magenta{Color::Magenta};
inline constexpr Style bold_green{Color::Green, true, false};
inline constexpr Style bold_yellow{Color::Yellow, true, false};
inline constexpr Style bold_blue{Color::Blue, true, false};
inline constexpr Style bold_red{Color::Red, true, false};

// Colour rule: CLICOLOR_FORCE=1 forces it; otherwise only on a terminal, with
// NO_COLOR unset and TERM not "dumb". Decided once per stream.
bool color_enabled(Stream stream);

// Wraps text in the style's escapes when the stream shows colour. Styled pieces
// nested inside text keep their own style, and the outer style resumes after them.
std::string paint(Stream stream, std::string_view text, Style style);

// Length of the style escape that starts at text[at], when it is one that
// paint() writes ("ESC [ codes m" with the codes of the styles above, or the
// reset); 0 when there is none there. The output filter lets only these through.
size_t style_escape_length(std::string_view text, size_t at);

// Shorthands for the two streams.
inline std::string out(std::string_view text, Style style) { return paint(Stream::Out, text, style); }
inline std::string err(std::string_view text, Style style) { return paint(Stream::Err, text, style); }

// For tests: forget the cached colour decision so the environment is read again.
void reset_color_detection();

// Escape sequences inside terminal text (styles, cursor moves): where one
// ends, and the text without them.

// Length of the escape sequence that starts at text[i], which is ESC: a CSI
// sequence up to its final byte, an OSC string up to its terminator, else ESC
// and the byte after it. An unfinished sequence runs to the end of the text.
size_t escape_length(std::string_view text, size_t i);

// The text as a terminal without colour would show it: escape sequences left out.
std::string strip_escapes(std::string_view text);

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
std::string escape_controls(std::string_view text, bool keep_styles);

}  // namespace platform::term
