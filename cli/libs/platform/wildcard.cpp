#include "platform/wildcard.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "platform/utf8.hpp"

namespace platform::wildcard {
namespace {

constexpr char32_t kSeparator = U'/';

std::unexpected<PatternError> syntax_error(std::size_t position, std::string_view message) {
    return std::unexpected(PatternError{position, std::string(message)});
}

char32_t ascii_lower(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c; }
bool is_ascii_letter(char32_t c) { return ascii_lower(c) >= U'a' && ascii_lower(c) <= U'z'; }

}  // namespace

std::string escape(std::string_view literal) {
    std::string out;
    out.reserve(literal.size());
    for (const char c : literal) {
        if (c == '*' || c == '?' || c == '[') {
            out += '[';
            out += c;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

std::string PatternError::to_string() const {
    return fmt::format("Pattern syntax error near position {}: {}", position, message);
}

std::expected<Pattern, PatternError> Pattern::compile(std::string_view text) {
    const std::u32string chars = utf8::decode(text);
    const std::size_t n = chars.size();
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < n) {
        const char32_t c = chars[i];
        if (c == U'?') {
            tokens.push_back({TokenKind::any_char});
            ++i;
        } else if (c == U'*') {
            const std::size_t start = i;
            while (i < n && chars[i] == U'*') ++i;
            const std::size_t count = i - start;
            if (count > 2) return syntax_error(start + 2, kErrorWildcards);
            if (count == 1) {
                tokens.push_back({TokenKind::any_run});
                continue;
            }
            if (start > 0 && chars[start - 1] != kSeparator) {
                return syntax_error(start - 1, kErrorRecursiveWildcards);
            }
            if (i < n) {
                if (chars[i] != kSeparator) return syntax_error(i, kErrorRecursiveWildcards);
                ++i;  // "**/" takes its separator in
            }
            // "**/**" means no more than "**".
            if (tokens.empty() || tokens.back().kind != TokenKind::any_components) {
                tokens.push_back({TokenKind::any_components});
            }
        } else if (c == U'[') {
            const bool negated = i + 1 < n && chars[i + 1] == U'!';
            const std::size_t first_member = i + (negated ? 2 : 1);
            // The first member may itself be "]", so the closing bracket is looked for after it.
            std::size_t close = first_member + 1;
            while (close < n && chars[close] != U']') ++close;
            if (close >= n) return syntax_error(i, kErrorInvalidRange);
            Token token{negated ? TokenKind::not_in_set : TokenKind::in_set};
            for (std::size_t k = first_member; k < close;) {
                if (k + 2 < close && chars[k + 1] == U'-') {
                    token.set.push_back({chars[k], chars[k + 2]});
                    k += 3;
                } else {
                    token.set.push_back({chars[k], chars[k]});
                    ++k;
                }
            }
            tokens.push_back(std::move(token));
            i = close + 1;
        } else {
            tokens.push_back({TokenKind::literal, c});
            ++i;
        }
    }
    return Pattern(std::string(text), std::move(tokens));
}

bool Pattern::matches(std::string_view text, const MatchOptions& options) const {
    return matches(std::u32string_view(utf8::decode(text)), options);
}

// A simulation of the pattern as a nondeterministic automaton: state k means
// "tokens before k are matched". Time is bounded by text length times pattern
// length, whatever the stars, so hostile patterns cannot make it backtrack.
bool Pattern::matches(std::u32string_view text, const MatchOptions& options) const {
    const std::size_t count = tokens_.size();
    const auto follows_separator = [&](std::size_t pos) { return pos == 0 || text[pos - 1] == kSeparator; };

    const auto in_set = [&](const std::vector<Range>& set, char32_t c) {
        for (const Range& r : set) {
            if (c >= r.first && c <= r.last) return true;
            if (!options.case_sensitive && is_ascii_letter(r.first) && is_ascii_letter(r.last) && c < 0x80) {
                const char32_t lc = ascii_lower(c);
                if (lc >= ascii_lower(r.first) && lc <= ascii_lower(r.last)) return true;
            }
        }
        return false;
    };
    const auto same_char = [&](char32_t a, char32_t b) {
        if (a == b) return true;
        return !options.case_sensitive && a < 0x80 && b < 0x80 && ascii_lower(a) == ascii_lower(b);
    };

    // Moves over the tokens that may match the empty run at this position.
    // Those moves only go forward by one, so one pass in order suffices.
    const auto close_over_empty = [&](std::vector<char>& states, std::size_t pos) {
        // "**" hands over to the rest of the pattern where a path component
        // starts, and at the end of the text (a final "**" takes all the rest).
        const bool component_boundary = follows_separator(pos) || pos == text.size();
        for (std::size_t k = 0; k < count; ++k) {
            if (!states[k]) continue;
            const TokenKind kind = tokens_[k].kind;
            if (kind == TokenKind::any_run || (kind == TokenKind::any_components && component_boundary)) {
                states[k + 1] = 1;
            }
        }
    };

    std::vector<char> current(count + 1, 0);
    std::vector<char> next(count + 1, 0);
    current[0] = 1;
    close_over_empty(current, 0);
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char32_t c = text[pos];
        const bool is_separator = c == kSeparator;
        const bool hidden_dot = options.require_literal_leading_dot && c == U'.' && follows_separator(pos);
        std::fill(next.begin(), next.end(), 0);
        bool alive = false;
        for (std::size_t k = 0; k < count; ++k) {
            if (!current[k]) continue;
            const Token& token = tokens_[k];
            bool stay = false;
            bool advance = false;
            switch (token.kind) {
                case TokenKind::any_run:
                    stay = !hidden_dot && !(options.require_literal_separator && is_separator);
                    break;
                case TokenKind::any_components:
                    stay = !hidden_dot;
                    break;
                case TokenKind::literal:
                    advance = same_char(c, token.ch);
                    break;
                case TokenKind::any_char:
                case TokenKind::in_set:
                case TokenKind::not_in_set:
                    if (hidden_dot || (options.require_literal_separator && is_separator)) break;
                    advance = token.kind == TokenKind::any_char ||
                              (token.kind == TokenKind::in_set) == in_set(token.set, c);
                    break;
            }
            if (stay) next[k] = 1;
            if (advance) next[k + 1] = 1;
            alive = alive || stay || advance;
        }
        if (!alive) return false;
        close_over_empty(next, pos + 1);
        current.swap(next);
    }
    return current[count] != 0;
}

}  // namespace platform::wildcard
