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

}  // namespace platform::term
