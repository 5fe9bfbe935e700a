/*
 * Decides whether each stream shows colour, once per stream, and builds the SGR escapes for a
 * Style. It also measures escape sequences inside text. escape_controls relies on
 * style_escape_length to let through only the escapes paint() writes, and shows every other
 * control character as a code point.
 */
#include "platform/term/style.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/utf8.hpp"

namespace platform::term {

namespace {

constexpr std::string_view kReset = "\x1b[0m";

bool detect(Stream stream) {
    const char* force = std::getenv("CLICOLOR_FORCE");
    // A CLICOLOR_FORCE set to anything but 0 wins over NO_COLOR, TERM and whether the stream is a
    // terminal.
    if (force != nullptr && std::string_view(force) != "" && std::string_view(force) != "0") return true;
    // NO_COLOR turns colour off whenever it is set, whatever its value.
    if (std::getenv("NO_COLOR") != nullptr) return false;
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::string_view(term) == "dumb") return false;
    return isatty(stream == Stream::Out ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

// -1 unknown, 0 no, 1 yes; one slot per stream.
std::array<std::atomic<int>, 2> cached{-1, -1};

// The codes paint() writes: the reset "0" and those of start_sequence.
bool is_style_code(std::string_view code) {
    if (code == "0" || code == "1" || code == "2") return true;
    // Only the foreground codes 31..37 that start_sequence writes are accepted; 30 and the other
    // codes are not.
    return code.size() == 2 && code[0] == '3' && code[1] >= '1' && code[1] <= '7';
}

std::string start_sequence(Style style) {
    std::string codes;
    auto add = [&codes](std::string_view code) {
        if (!codes.empty()) codes += ';';
        codes += code;
    };
    if (style.bold) add("1");
    if (style.dim) add("2");
    switch (style.color) {
        case Color::None: break;
        case Color::Red: add("31"); break;
        case Color::Green: add("32"); break;
        case Color::Yellow: add("33"); break;
        case Color::Blue: add("34"); break;
        case Color::Magenta: add("35"); break;
        case Color::Cyan: add("36"); break;
        case Color::White: add("37"); break;
    }
    // A style with no colour, bold or dim gives no escape, and paint() then returns the text
    // unchanged.
    if (codes.empty()) return {};
    return "\x1b[" + codes + "m";
}

}  // namespace

bool color_enabled(Stream stream) {
    auto& slot = cached[stream == Stream::Out ? 0 : 1];
    int value = slot.load();
    // The load and the store are separate, so two threads can both run detect(); each stores the
    // result it computed.
    if (value < 0) {
        value = detect(stream) ? 1 : 0;
        slot.store(value);
    }
    return value == 1;
}

size_t style_escape_length(std::string_view text, size_t at) {
    if (text.substr(at, 2) != "\x1b[") return 0;
    size_t end = at + 2;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';')) ++end;
    // "ESC [ m" with no codes, or a sequence that ends before its 'm', is not counted as a style
    // escape.
    if (end == at + 2 || end == text.size() || text[end] != 'm') return 0;
    std::string_view codes = text.substr(at + 2, end - at - 2);
    // Every code between semicolons must be a style code. For "\x1b[1;32m" at 0 the codes are "1"
    // and "32", end is 6, and the length is 7. An empty code, as in "1;;32", gives 0.
    while (true) {
        const size_t semicolon = codes.find(';');
        if (!is_style_code(codes.substr(0, semicolon))) return 0;
        if (semicolon == std::string_view::npos) break;
        codes.remove_prefix(semicolon + 1);
    }
    return end + 1 - at;
}

void reset_color_detection() {
    cached[0].store(-1);
    cached[1].store(-1);
}

std::string paint(Stream stream, std::string_view text, Style style) {
    const std::string start = start_sequence(style);
    if (start.empty() || !color_enabled(stream)) return std::string(text);
    std::string result = start;
    result.reserve(text.size() + 2 * start.size() + kReset.size());
    // A nested styled piece ends with a reset; put the outer style back after it.
    size_t pos = 0;
    // Each reset inside the text is followed by the outer style again. Bold around "a\x1b[0mb"
    // gives "\x1b[1ma\x1b[0m\x1b[1mb\x1b[0m".
    while (true) {
        size_t found = text.find(kReset, pos);
        if (found == std::string_view::npos) break;
        result.append(text.substr(pos, found + kReset.size() - pos));
        result.append(start);
        pos = found + kReset.size();
    }
    result.append(text.substr(pos));
    result.append(kReset);
    return result;
}

size_t escape_length(std::string_view text, size_t i) {
    size_t k = i + 1;
    // An ESC as the last byte is taken alone.
    if (k >= text.size()) return 1;
    if (text[k] == '[') {
        // CSI: parameters and intermediates up to a final byte in 0x40..0x7E.
        ++k;
        while (k < text.size() && !(text[k] >= 0x40 && text[k] <= 0x7E)) ++k;
        // A CSI sequence without a final byte runs to the end of the text.
        return std::min(k + 1, text.size()) - i;
    }
    if (text[k] == ']') {
        // OSC: up to BEL or ESC '\'.
        ++k;
        while (k < text.size() && text[k] != '\a' && !(text[k] == '\x1b' && k + 1 < text.size() && text[k + 1] == '\\'))
            ++k;
        // A BEL terminator is one byte and ESC '\' is two; both belong to the sequence.
        if (k < text.size()) k += text[k] == '\a' ? 1 : 2;
        return std::min(k, text.size()) - i;
    }
    // Any other escape is ESC and the single byte after it.
    return 2;
}

std::string strip_escapes(std::string_view text) {
    std::string plain;
    plain.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t escape = text.find('\x1b', i);
        if (escape == std::string_view::npos) {
            plain.append(text.substr(i));
            break;
        }
        plain.append(text.substr(i, escape - i));
        // escape_length is always at least 1, so the loop always moves forward.
        i = escape + escape_length(text, escape);
    }
    return plain;
}

namespace {

bool is_control(char32_t cp) { return (cp < 0x20 && cp != '\n' && cp != '\t') || (cp >= 0x7F && cp < 0xA0); }

// False for most text, which is then written as it is without a second look.
bool may_hold_control(std::string_view text) {
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 && ch != '\n' && ch != '\t') return true;
        // 0xC2 also leads U+00A0..U+00BF, which are not controls. Those only take the slower path,
        // where is_control decides.
        if (byte == 0x7F || byte == 0xC2) return true;  // DEL, or the lead byte of a C1 control
    }
    return false;
}

}  // namespace

std::string escape_controls(std::string_view text, bool keep_styles) {
    // Ill-formed input is turned into well-formed text by utf8::lossy and then filtered from the
    // start.
    if (!utf8::is_valid(text)) return escape_controls(utf8::lossy(text), keep_styles);
    if (!may_hold_control(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    size_t i = 0;
    while (i < text.size()) {
        if (keep_styles) {
            if (const size_t style = style_escape_length(text, i); style > 0) {
                out.append(text.substr(i, style));
                i += style;
                continue;
            }
        }
        const size_t length = utf8::char_length(text, i);
        const char32_t cp = utf8::decode_at(text, i);
        if (is_control(cp)) {
            fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<uint32_t>(cp));
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

}  // namespace platform::term
