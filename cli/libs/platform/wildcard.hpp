#pragma once
// Shell wildcard patterns: compiling a pattern text and matching it against a
// whole text, and expanding a pattern over the file system with the same
// patterns.
//
// The language, character by character (characters are Unicode scalar values,
// the text decoded from UTF-8 with ill-formed bytes read as U+FFFD):
//   ?        any one character
//   *        any run of characters, the empty run included
//   **       a whole path component: at the start of the pattern or after "/",
//            followed by "/" (which it takes in) or by the end of the pattern;
//            "**/" matches any run of whole components, none included, and a
//            final "**" matches all the rest of the text
//   [set]    one character of the set: single characters and ranges first-last;
//            at least one character precedes the closing bracket, so "[]]" is
//            the set holding "]"
//   [!set]   one character not in the set, same rules
//   other    the character itself

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.hpp"
#include "platform/walk.hpp"

namespace platform::wildcard {

struct MatchOptions {
    // Letters compare exactly; when false, ASCII letters compare without regard
    // to case (other characters still compare exactly).
    bool case_sensitive = true;
    // When true, "*", "?" and sets never match "/"; only a literal "/" does.
    bool require_literal_separator = false;
    // When true, a "." at the start of the text or right after "/" is matched
    // only by a literal "." in the pattern.
    bool require_literal_leading_dot = false;
};

// Why a pattern text does not compile.
struct PatternError {
    std::size_t position;  // in characters, counted from 0
    std::string message;

    // "Pattern syntax error near position {position}: {message}"
    std::string to_string() const;
    Error to_error() const { return Error(to_string()); }
};

// The fixed messages of PatternError.
inline constexpr std::string_view kErrorWildcards = "wildcards are either regular `*` or recursive `**`";
inline constexpr std::string_view kErrorRecursiveWildcards = "recursive wildcards must form a single path component";
inline constexpr std::string_view kErrorInvalidRange = "invalid range pattern";

// The text as a pattern that matches exactly that text: "*", "?" and "[" are
// each written as a set of one ("[*]", "[?]", "[[]"). Matching decodes the
// text, so bytes that are not UTF-8 do not survive it: a directory in front of
// a pattern goes to expand_entries as its base instead.
std::string escape(std::string_view literal);

class Pattern {
public:
    static std::expected<Pattern, PatternError> compile(std::string_view text);

    // True when the pattern matches the whole text, from its first character to its last.
    bool matches(std::string_view text, const MatchOptions& options = {}) const;
    bool matches(std::u32string_view text, const MatchOptions& options = {}) const;

    // The pattern as written.
    const std::string& text() const { return text_; }

private:
    struct Range {
        char32_t first;
        char32_t last;
    };
    enum class TokenKind { literal, any_char, any_run, any_components, in_set, not_in_set };
    struct Token {
        TokenKind kind;
        char32_t ch = 0;           // literal
        std::vector<Range> set{};  // in_set, not_in_set (a single character is a range of one)
    };

    Pattern(std::string text, std::vector<Token> tokens) : text_(std::move(text)), tokens_(std::move(tokens)) {}

    std::string text_;
    std::vector<Token> tokens_;
};

// Expansion of a wildcard pattern over the file system: the paths that exist
// and match it, component by component.

// One result of an expansion: a matching path, or a directory that could not be
// read on the way (the expansion goes on after it).
using ExpandEntry = Result<std::filesystem::path>;

// Expands the pattern. A pattern starting with "/" is expanded from the root and
// gives absolute paths; any other from the current directory and gives paths
// relative to it, without a leading "./". The pattern is split at "/" and each
// component matches one path component (a name); "**" matches zero or more
// directories, and as the last component every directory below the point it
// stands for. A pattern ending in "/" gives directories only. Symbolic links are
// followed, and paths that lead nowhere are not given. "." and ".." are matched
// only by a component that is exactly that name.
//
// Entries come depth first, each directory's entries in byte order of their
// names. A directory that cannot be read, and a link that leads back to a
// directory on its own path (which would make "**" go round forever), give an
// error entry. The expansion fails only when the pattern does not compile; the
// error's position counts characters of the whole pattern.
std::expected<std::vector<ExpandEntry>, PatternError> expand(std::string_view pattern,
                                                             const MatchOptions& options = {});

// A result of expand_entries: the matching path with what it leads to as the
// directory listing told it, or a directory that could not be read.
using ExpandedEntry = Result<walk::Entry>;

// The same as expand, each path with its entry: callers that filter by type
// need not look at each file again.
std::expected<std::vector<ExpandedEntry>, PatternError> expand_entries(std::string_view pattern,
                                                                       const MatchOptions& options = {});

// The same, the pattern taken below the directory `base` and the paths given
// as base joined with what matched. The base is a path, never a pattern: it
// names exactly the directory its bytes name, wildcard characters and bytes
// that are not UTF-8 included. A pattern starting with "/" stands for itself
// and the base plays no part. An empty base is the current directory. The
// error's position counts characters of the pattern alone. When `enter` is
// given, a directory below the base is gone into only if it gives true for it.
std::expected<std::vector<ExpandedEntry>, PatternError> expand_entries(const std::filesystem::path& base,
                                                                       std::string_view pattern,
                                                                       const MatchOptions& options = {},
                                                                       const walk::Gate& enter = {});

}  // namespace platform::wildcard
