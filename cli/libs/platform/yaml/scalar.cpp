#include "platform/yaml/scalar.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform::yaml {

namespace {

// A cursor over ASCII text for the small patterns below.
class Scan {
public:
    explicit Scan(std::string_view text) : s_(text) {}
    bool done() const { return i_ == s_.size(); }
    char peek() const { return done() ? '\0' : s_[i_]; }
    bool eat(char c) {
        if (done() || s_[i_] != c) return false;
        ++i_;
        return true;
    }
    bool eat_any(std::string_view set) {
        if (done()) return false;
        for (const char c : set) {
            if (s_[i_] == c) {
                ++i_;
                return true;
            }
        }
        return false;
    }
    bool eat_str(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }
    template <class Pred>
    std::size_t eat_while(Pred pred) {
        const std::size_t start = i_;
        while (!done() && pred(s_[i_])) ++i_;
        return i_ - start;
    }
    void sign() { eat_any("+-"); }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_digit_(char c) { return is_digit(c) || c == '_'; }

template <class... Words>
bool one_of(std::string_view text, Words... words) {
    return ((text == words) || ...);
}

bool is_null_word(std::string_view t) { return one_of(t, "", "~", "null", "Null", "NULL"); }
bool is_core_bool(std::string_view t) { return one_of(t, "true", "True", "TRUE", "false", "False", "FALSE"); }
bool is_inf_or_nan(std::string_view t) {
    Scan s(t);
    s.sign();
    if (s.eat_str(".inf") || s.eat_str(".Inf") || s.eat_str(".INF")) return s.done();
    return one_of(t, ".nan", ".NaN", ".NAN");
}

// YAML 1.2 core: [-+]?[0-9]+ | 0o[0-7]+ | 0x[0-9a-fA-F]+
bool is_core_int(std::string_view t) {
    if (t.starts_with("0o")) return t.size() > 2 && Scan(t.substr(2)).eat_while(is_octal) == t.size() - 2;
    if (t.starts_with("0x")) return t.size() > 2 && Scan(t.substr(2)).eat_while(is_hex) == t.size() - 2;
    Scan s(t);
    s.sign();
    return s.eat_while(is_digit) > 0 && s.done();
}

// YAML 1.2 core: [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?, infinities, NaN
bool is_core_float(std::string_view t) {
    if (is_inf_or_nan(t)) return true;
    Scan s(t);
    s.sign();
    if (s.eat('.')) {
        if (s.eat_while(is_digit) == 0) return false;
    } else {
        if (s.eat_while(is_digit) == 0) return false;
        if (s.eat('.')) s.eat_while(is_digit);
    }
    if (s.eat_any("eE")) {
        s.sign();
        if (s.eat_while(is_digit) == 0) return false;
    }
    return s.done();
}

// YAML 1.1 booleans, the one-letter forms included.
bool is_yaml11_bool(std::string_view t) {
    return is_core_bool(t) ||
           one_of(t, "y", "Y", "yes", "Yes", "YES", "n", "N", "no", "No", "NO", "on", "On", "ON", "off", "Off", "OFF");
}

// (:[0-5]?[0-9])+ : the base-60 tail of YAML 1.1 numbers.
bool eat_sexagesimal_tail(Scan& s) {
    bool any = false;
    while (s.eat(':')) {
        const std::size_t n = s.eat_while(is_digit);
        if (n == 0 || n > 2) return false;
        any = true;
    }
    return any;
}

// YAML 1.1 int: [-+]?0b[0-1_]+ | [-+]?0[0-7_]+ | [-+]?(0|[1-9][0-9_]*) |
// [-+]?0x[0-9a-fA-F_]+ | [-+]?[1-9][0-9_]*(:[0-5]?[0-9])+
bool is_yaml11_int(std::string_view t) {
    Scan s(t);
    s.sign();
    if (s.eat_str("0b")) return s.eat_while([](char c) { return c == '0' || c == '1' || c == '_'; }) > 0 && s.done();
    if (s.eat_str("0x")) return s.eat_while([](char c) { return is_hex(c) || c == '_'; }) > 0 && s.done();
    if (s.eat('0')) {
        s.eat_while([](char c) { return is_octal(c) || c == '_'; });
        return s.done();
    }
    if (s.eat_while(is_digit) == 0) return false;
    s.eat_while(is_digit_);
    if (s.done()) return true;
    return eat_sexagesimal_tail(s) && s.done();
}

// YAML 1.1 float, as the 1.1 type repository words it (which also takes
// "1.2.3" and "."): [-+]?([0-9][0-9_]*)?\.[0-9.]*([eE][-+][0-9]+)? |
// [-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\.[0-9_]* | infinities and NaN.
// Some 1.1 readers also take an exponent without a dot or without a sign.
bool is_yaml11_float(std::string_view t) {
    if (is_inf_or_nan(t)) return true;
    {
        Scan s(t);
        s.sign();
        s.eat_while(is_digit_);
        if (s.eat('.')) {
            s.eat_while([](char c) { return is_digit_(c) || c == '.'; });
            if (s.eat_any("eE")) {
                s.sign();
                if (s.eat_while(is_digit) == 0) return false;
            }
            if (s.done()) return true;
        }
    }
    Scan s(t);
    s.sign();
    if (!is_digit(s.peek())) return false;
    s.eat_while(is_digit_);
    if (!eat_sexagesimal_tail(s) || !s.eat('.')) return false;
    s.eat_while(is_digit_);
    return s.done();
}

// Anything that begins like a YAML 1.1 timestamp (yyyy-m...).
bool looks_like_timestamp(std::string_view t) {
    Scan s(t);
    return s.eat_while(is_digit) == 4 && s.eat('-') && is_digit(s.peek());
}

// Characters a plain scalar may hold: printable and not a line break.
bool plain_printable(char32_t c) {
    if (c < 0x20 || c == 0x7F) return false;   // controls, tab and line breaks included
    if (c >= 0x80 && c <= 0x9F) return false;  // C1 controls and NEL
    if (c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF) return false;
    return true;
}

constexpr std::string_view indicators = "-?:,[]{}#&*!|>'\"%@`";

// Set membership by table: every string written is looked at this way.
constexpr std::array<bool, 256> table_of(std::string_view chars) {
    std::array<bool, 256> table{};
    for (const char c : chars) table[static_cast<unsigned char>(c)] = true;
    return table;
}
constexpr auto kIndicators = table_of(indicators);
// The first letters of the nulls and booleans that are words.
constexpr auto kSpecialWordStarts = table_of("nNtTfFyYoO");

}  // namespace

namespace detail {

char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    const std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    char32_t cp = b0 & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    return cp;
}

}  // namespace detail

PlainKind resolve_plain(std::string_view text) {
    if (is_null_word(text)) return PlainKind::null;
    if (is_core_bool(text)) return PlainKind::boolean;
    if (is_core_int(text)) return PlainKind::integer;
    if (is_core_float(text)) return PlainKind::floating;
    return PlainKind::string;
}

bool plain_syntax_allows(std::string_view text) {
    if (text.empty()) return false;
    const char first = text.front();
    const char last = text.back();
    if (first == ' ' || last == ' ') return false;
    if (text.starts_with("---") || text.starts_with("...")) return false;
    if (kIndicators[static_cast<unsigned char>(first)]) {
        // "-", "?" and ":" may begin a plain scalar when a non-blank follows.
        const bool may_start = (first == '-' || first == '?' || first == ':') && text.size() > 1 && text[1] != ' ';
        if (!may_start) return false;
    }
    if (last == ':') return false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == ':' && i + 1 < text.size() && text[i + 1] == ' ') return false;
        if (c == '#' && i > 0 && text[i - 1] == ' ') return false;
        if (static_cast<unsigned char>(c) < 0x80) {
            // ASCII, the common case: printable unless a control character.
            if (c < 0x20 || c == 0x7F) return false;
            ++i;
            continue;
        }
        if (!plain_printable(detail::next_code_point(text, i))) return false;
    }
    return true;
}

bool plain_reads_as_string(std::string_view text) {
    if (!plain_syntax_allows(text)) return false;
    // No number, timestamp or special key of either YAML version begins with
    // a letter, and only these words of the nulls and booleans do: most names
    // end here.
    const char first = text.front();
    const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    if (letter) {
        if (!kSpecialWordStarts[static_cast<unsigned char>(first)]) return true;
        return !is_null_word(text) && !is_yaml11_bool(text);
    }
    if (resolve_plain(text) != PlainKind::string) return false;
    if (is_yaml11_bool(text) || is_yaml11_int(text) || is_yaml11_float(text)) return false;
    if (looks_like_timestamp(text)) return false;
    return !one_of(text, "<<", "=");
}

}  // namespace platform::yaml
