/*
 * Checks JSON text without building values, giving the first error's message and byte offset, and
 * supplies the length scanners number_length, string_length and container_length. Scanner walks
 * the text once, keeping open brackets in a string instead of recursing: value() reads a scalar or
 * opens a container and moves into its first member, after_value() reads a separator or closing
 * bracket and then the next member, and run() alternates them until the stack empties and only
 * white space may remain. The length functions stand apart and only count: strings by their
 * closing quotes, containers by brackets outside strings.
 */
#include "platform/json/syntax.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/utf8.hpp"

namespace platform::json {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// -1 marks a byte that is not a hex digit; hex_unit turns it into "invalid escape".
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Scanner {
public:
    explicit Scanner(std::string_view text) : s_(text) {}

    // value() returns with the stack non-empty when it opened a container, e.g. for "[1]" it
    // pushes '[' and reads 1, then after_value pops at ']' and only white space may follow.
    std::optional<SyntaxError> run() {
        skip_whitespace();
        if (!value()) return error_;
        while (true) {
            if (stack_.empty()) {
                skip_whitespace();
                // The return of fail is not needed here; the error it records is what is returned.
                if (pos_ != s_.size()) fail("trailing characters");
                return error_;
            }
            if (!after_value()) return error_;
        }
    }

private:
    // Reads one value; a container is opened and its first member started.
    bool value() {
        while (true) {
            if (pos_ == s_.size()) return fail("EOF while parsing a value");
            switch (s_[pos_]) {
                case '{':
                    ++pos_;
                    skip_whitespace();
                    // Empty containers close at once without a push, so after_value never meets
                    // them.
                    if (peek('}')) {
                        ++pos_;
                        return true;
                    }
                    stack_.push_back('{');
                    if (!member_key()) return false;
                    // The member's value is read in this same call, so "{"a":{"b":1}}" pushes
                    // twice before returning.
                    continue;  // the member's value
                case '[':
                    ++pos_;
                    skip_whitespace();
                    if (peek(']')) {
                        ++pos_;
                        return true;
                    }
                    stack_.push_back('[');
                    continue;  // the first element
                case '"': return string();
                case 't': return literal("true");
                case 'f': return literal("false");
                case 'n': return literal("null");
                default:
                    if (s_[pos_] == '-' || is_digit(s_[pos_])) return number();
                    return fail("expected value");
            }
        }
    }

    // After a value inside a container: a separator and the next member, or the end.
    bool after_value() {
        skip_whitespace();
        // run calls this only with a non-empty stack.
        const bool in_object = stack_.back() == '{';
        if (pos_ == s_.size()) {
            return fail(in_object ? "EOF while parsing an object" : "EOF while parsing a list");
        }
        const char close = in_object ? '}' : ']';
        if (s_[pos_] == close) {
            ++pos_;
            stack_.pop_back();
            return true;
        }
        if (s_[pos_] != ',') return fail(in_object ? "expected `,` or `}`" : "expected `,` or `]`");
        ++pos_;
        skip_whitespace();
        // "[1,]" fails here, at the offset of the ']'.
        if (peek(close)) return fail("trailing comma");
        if (in_object && !member_key()) return false;
        skip_whitespace();
        return value();
    }

    // A key, white space and the colon; leaves the position at the member's value.
    bool member_key() {
        if (pos_ == s_.size()) return fail("EOF while parsing an object");
        if (s_[pos_] != '"') return fail("key must be a string");
        if (!string()) return false;
        skip_whitespace();
        if (pos_ == s_.size()) return fail("EOF while parsing an object");
        if (s_[pos_] != ':') return fail("expected `:`");
        ++pos_;
        skip_whitespace();
        return true;
    }

    bool string() {
        ++pos_;  // the opening quote
        while (true) {
            if (pos_ == s_.size()) return fail("EOF while parsing a string");
            const auto c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c == '\\') {
                if (!escape()) return false;
            } else if (c < 0x20) {
                return fail("control character (\\u0000-\\u001F) found while parsing a string");
            } else if (c < 0x80) {
                ++pos_;
            } else {
                // Bytes of 0x80 and up must form a whole UTF-8 sequence; a length of 0 is reported
                // at its first byte.
                const std::size_t len = utf8::sequence_length(s_, pos_);
                if (len == 0) return fail("invalid unicode code point");
                pos_ += len;
            }
        }
    }

    bool escape() {
        ++pos_;  // the backslash
        if (pos_ == s_.size()) return fail("EOF while parsing a string");
        switch (s_[pos_]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't': ++pos_; return true;
            case 'u': break;
            default: return fail("invalid escape");
        }
        const std::size_t start = pos_ - 1;
        int unit = 0;
        if (!hex_unit(unit)) return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return fail_at(start, "lone trailing surrogate in hex escape");
        // Units outside D800 to DFFF stand alone.
        if (unit < 0xD800 || unit > 0xDBFF) return true;
        // A leading surrogate must be followed by an escaped trailing one.
        if (pos_ + 1 >= s_.size() || s_[pos_] != '\\' || s_[pos_ + 1] != 'u') {
            return fail_at(start, "lone leading surrogate in hex escape");
        }
        // hex_unit begins by stepping over the 'u', as it does for the first unit.
        ++pos_;  // to the 'u'
        int low = 0;
        if (!hex_unit(low)) return false;
        // An escaped unit that is not a trailing surrogate leaves the leading one unpaired,
        // reported as such.
        if (low < 0xDC00 || low > 0xDFFF) return fail_at(start, "lone leading surrogate in hex escape");
        return true;
    }

    // Reads the four hex digits after "\u".
    bool hex_unit(int& unit) {
        // unit starts at 0 in the caller; "00e9" builds 0, 0, 14, then 14*16+9 = 233.
        ++pos_;  // the 'u'
        for (int k = 0; k < 4; ++k, ++pos_) {
            if (pos_ == s_.size()) return fail("EOF while parsing a string");
            const int digit = hex_value(s_[pos_]);
            if (digit < 0) return fail("invalid escape");
            unit = unit * 16 + digit;
        }
        return true;
    }

    bool number() {
        const std::size_t len = number_length(s_.substr(pos_));
        if (len == 0) return fail("invalid number");
        pos_ += len;
        // number_length stops after a leading zero, so "01" gives 1 and the '1' after it is
        // rejected here; "1e5." is rejected at the '.'.
        if (pos_ < s_.size() && (is_digit(s_[pos_]) || s_[pos_] == '.')) return fail("invalid number");
        return true;
    }

    // "tru" at the end fails with EOF; "trUe" fails at the 'U'. Whatever follows a whole word is
    // left to run or after_value.
    bool literal(std::string_view word) {
        for (const char expected : word) {
            if (pos_ == s_.size()) return fail("EOF while parsing a value");
            if (s_[pos_] != expected) return fail("expected ident");
            ++pos_;
        }
        return true;
    }

    void skip_whitespace() {
        while (pos_ < s_.size() && is_json_whitespace(s_[pos_])) ++pos_;
    }
    bool peek(char c) const { return pos_ < s_.size() && s_[pos_] == c; }

    bool fail(const char* message) { return fail_at(pos_, message); }
    // Every caller returns false up the chain right after, so error_ holds the one error that
    // stopped the scan.
    bool fail_at(std::size_t offset, const char* message) {
        error_ = SyntaxError{message, offset};
        return false;
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    std::string stack_;  // '{' or '[' per open container
    std::optional<SyntaxError> error_;
};

}  // namespace

std::optional<SyntaxError> find_syntax_error(std::string_view text) { return Scanner(text).run(); }

// Optional minus, then a lone zero or digits, an optional fraction and an optional signed
// exponent: "-0.5e+3," gives 7; "-" alone or "1." gives 0.
std::size_t number_length(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    if (i == s.size()) return 0;
    // A leading zero takes no digits after it, so "012" gives 1.
    if (s[i] == '0') {
        ++i;
    } else if (is_digit(s[i])) {
        while (i < s.size() && is_digit(s[i])) ++i;
    } else {
        return 0;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (i == s.size() || !is_digit(s[i])) return 0;
        while (i < s.size() && is_digit(s[i])) ++i;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (i == s.size() || !is_digit(s[i])) return 0;
        while (i < s.size() && is_digit(s[i])) ++i;
    }
    return i;
}

namespace {

// Bytes the extent scan stops at outside strings: brackets and the start of a string.
constexpr std::array<bool, 256> stops(std::string_view bytes) {
    std::array<bool, 256> table{};
    for (const char c : bytes) table[static_cast<unsigned char>(c)] = true;
    return table;
}
// Lets ordinary bytes pass container_length with one table lookup.
constexpr auto kStructureStops = stops("{}[]\"");

}  // namespace

// The search starts past text[0] without checking it is a quote; the length counts both quotes, so
// "" gives 2 and 0 always means unterminated.
std::size_t string_length(std::string_view text) {
    std::size_t from = 1;
    while (from < text.size()) {
        const void* found = std::memchr(text.data() + from, '"', text.size() - from);
        if (found == nullptr) return 0;
        const auto quote = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        // A quote after an odd number of backslashes is escaped.
        std::size_t backslashes = 0;
        while (quote - backslashes > 1 && text[quote - backslashes - 1] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return quote + 1;
        from = quote + 1;
    }
    return 0;
}

// '{' and '[' are counted alike and strings are skipped whole, so `{"a":"}"}` gives 9: the brace
// inside the string does not count.
std::size_t container_length(std::string_view text) {
    std::size_t depth = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (!kStructureStops[static_cast<unsigned char>(c)]) {
            ++i;
        } else if (c == '"') {
            const std::size_t length = string_length(text.substr(i));
            if (length == 0) return 0;
            i += length;
        } else if (c == '{' || c == '[') {
            ++depth;
            ++i;
        } else {
            ++i;
            if (--depth == 0) return i;
        }
    }
    return 0;
}

}  // namespace platform::json
