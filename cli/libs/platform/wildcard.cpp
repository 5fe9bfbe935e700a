/*
 * Compiles shell wildcard text into a token list and matches it by tracking every reachable token
 * position at once over the decoded characters, then expands a pattern over the file system.
 * expand_entries splits the pattern at "/" and compiles each piece into a Component. An Expander
 * then looks up or lists one directory level per component, recursing for "**", and collects
 * matches and unreadable directories in one results vector. An ancestor list of file identities is
 * pushed before each descent and popped after, so a link back into the current path becomes an
 * error entry instead of an endless walk.
 */
#include "platform/wildcard.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "platform/utf8.hpp"
#include "platform/walk.hpp"

namespace platform::wildcard {

namespace {

constexpr char32_t kSeparator = U'/';

// Position counts decoded characters, not bytes.
std::unexpected<PatternError> syntax_error(std::size_t position, std::string_view message) {
    return std::unexpected(PatternError{position, std::string(message)});
}

// Folds A–Z only; every other code point, non-ASCII letters included, comes back unchanged.
char32_t ascii_lower(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c; }
bool is_ascii_letter(char32_t c) { return ascii_lower(c) >= U'a' && ascii_lower(c) <= U'z'; }

}  // namespace

// Works byte by byte, so multi-byte UTF-8 sequences are copied intact; "]", "!" and "-" pass
// through because they mean something only inside a set, so "a*b" becomes "a[*]b".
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

// Walks the decoded characters once, turning each into a token; star runs and bracket sets consume
// several characters at once, and the first syntax error stops compilation.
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
            // Three or more stars fail at the third star: for "a***" start is 1, so the position
            // is 3.
            if (count > 2) return syntax_error(start + 2, kErrorWildcards);
            if (count == 1) {
                tokens.push_back({TokenKind::any_run});
                continue;
            }
            // A "**" must begin a component: for "a**" the error points at the "a" before it,
            // position 0.
            if (start > 0 && chars[start - 1] != kSeparator) {
                return syntax_error(start - 1, kErrorRecursiveWildcards);
            }
            if (i < n) {
                // A "**" must also end its component, so "**x" fails at the "x", position 2.
                if (chars[i] != kSeparator) return syntax_error(i, kErrorRecursiveWildcards);
                ++i;  // "**/" takes its separator in
            }
            // "**/**" means no more than "**".
            if (tokens.empty() || tokens.back().kind != TokenKind::any_components) {
                tokens.push_back({TokenKind::any_components});
            }
        } else if (c == U'[') {
            // A "!" right after "[" negates the set, so in "[!]" the "]" is the first member and a
            // closing bracket is still needed after it.
            const bool negated = i + 1 < n && chars[i + 1] == U'!';
            const std::size_t first_member = i + (negated ? 2 : 1);
            // The first member may itself be "]", so the closing bracket is looked for after it.
            std::size_t close = first_member + 1;
            while (close < n && chars[close] != U']') ++close;
            // With no closing bracket after the first member, the error is reported at the "[";
            // "[]" alone fails this way.
            if (close >= n) return syntax_error(i, kErrorInvalidRange);
            Token token{negated ? TokenKind::not_in_set : TokenKind::in_set};
            for (std::size_t k = first_member; k < close;) {
                // A "-" forms a range only when a character follows it before the closing bracket,
                // so in "[a-]" the "-" is a member of its own.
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
            // Any other character, "]", "!" and "-" included, becomes a literal.
            tokens.push_back({TokenKind::literal, c});
            ++i;
        }
    }
    // Keeps the text as given, not the decoded characters, so text() returns the original bytes.
    return Pattern(std::string(text), std::move(tokens));
}

bool Pattern::matches(std::string_view text, const MatchOptions& options) const {
    // The decoded temporary lives until the end of the full expression, which covers the whole
    // call.
    return matches(std::u32string_view(utf8::decode(text)), options);
}

// A simulation of the pattern as a nondeterministic automaton: state k means
// "tokens before k are matched". Time is bounded by text length times pattern
// length, whatever the stars, so hostile patterns cannot make it backtrack.
bool Pattern::matches(std::u32string_view text, const MatchOptions& options) const {
    // States run from 0 to count; state count means every token is matched.
    const std::size_t count = tokens_.size();
    // Used both for the leading-dot rule and for where "**" may hand over to the rest of the
    // pattern.
    const auto follows_separator = [&](std::size_t pos) { return pos == 0 || text[pos - 1] == kSeparator; };

    const auto in_set = [&](const std::vector<Range>& set, char32_t c) {
        for (const Range& r : set) {
            if (c >= r.first && c <= r.last) return true;
            // Folding is tried only when both range ends are ASCII letters and the character is
            // ASCII: with case_sensitive off, [A-C] also takes "b", while [0-9] stays exact.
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

    // vector<char> rather than vector<bool> keeps one addressable byte per state.
    std::vector<char> current(count + 1, 0);
    std::vector<char> next(count + 1, 0);
    current[0] = 1;
    close_over_empty(current, 0);
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        const char32_t c = text[pos];
        const bool is_separator = c == kSeparator;
        // Computed once per character: a leading dot under require_literal_leading_dot blocks
        // every wildcard kind, so only a literal "." can consume it.
        const bool hidden_dot = options.require_literal_leading_dot && c == U'.' && follows_separator(pos);
        // A state survives a character only if some token moves into it on that character.
        std::fill(next.begin(), next.end(), 0);
        bool alive = false;
        for (std::size_t k = 0; k < count; ++k) {
            if (!current[k]) continue;
            const Token& token = tokens_[k];
            bool stay = false;
            bool advance = false;
            switch (token.kind) {
                case TokenKind::any_run:
                    // A star consumes the character and keeps its state so it can go on; it
                    // refuses "/" only under require_literal_separator.
                    stay = !hidden_dot && !(options.require_literal_separator && is_separator);
                    break;
                // A "**" consumes "/" even under require_literal_separator, which lets it span
                // several components.
                case TokenKind::any_components: stay = !hidden_dot; break;
                // Literals match even a hidden dot or "/", since those are the characters they
                // name.
                case TokenKind::literal: advance = same_char(c, token.ch); break;
                case TokenKind::any_char:
                case TokenKind::in_set:
                case TokenKind::not_in_set:
                    if (hidden_dot || (options.require_literal_separator && is_separator)) break;
                    // in_set needs the character in the set, not_in_set needs it outside; any_char
                    // takes whatever was not blocked above.
                    advance =
                        token.kind == TokenKind::any_char || (token.kind == TokenKind::in_set) == in_set(token.set, c);
                    break;
            }
            if (stay) next[k] = 1;
            if (advance) next[k + 1] = 1;
            alive = alive || stay || advance;
        }
        // With no live state no later character can revive one, so the match fails early.
        if (!alive) return false;
        // The boundary is checked at pos + 1, so "**" can hand over right after a consumed "/".
        close_over_empty(next, pos + 1);
        current.swap(next);
    }
    // Only the accepting state after the last character counts, so a matching prefix is not
    // enough.
    return current[count] != 0;
}

namespace {

namespace fs = std::filesystem;

// One "/"-separated piece of the pattern, compiled alone; text keeps its raw bytes for lookup by
// exact name.
struct Component {
    std::string text;
    Pattern pattern;
    bool recursive;  // exactly "**"
    bool literal;    // no wildcard character: looked up by name instead of listing the directory
};

std::string display(const fs::path& path) { return utf8::lossy(path.native()); }

class Expander {
public:
    Expander(std::vector<Component> components, bool require_dir, const MatchOptions& options, walk::Gate enter)
        : components_(std::move(components)), require_dir_(require_dir), options_(options), enter_(std::move(enter)) {}

    std::vector<ExpandedEntry> run(const fs::path& root) {
        // An empty root stands for "."; a missing or non-directory root gives no results and no
        // error entry.
        const auto scope = walk::inspect(root.empty() ? fs::path(".") : root);
        if (!scope || scope->type != walk::EntryType::directory) return {};
        if (components_.empty()) {
            // With no components, as for a pattern of slashes only, the root itself is the single
            // result, but an empty root gives nothing.
            if (!root.empty()) results_.emplace_back(*scope);
            return std::move(results_);
        }
        // The directories on the root's own path count as ancestors too, so
        // that a link back above the root is a loop from the start.
        fs::path above;
        // Iterating the parent path yields its components, so for "/a/b" above becomes "/" and
        // then "/a", each recorded when it is a directory.
        for (const fs::path& part : root.parent_path()) {
            above /= part;
            if (const auto entry = walk::inspect(above); entry && entry->type == walk::EntryType::directory) {
                ancestors_.emplace_back(entry->id, above);
            }
        }
        ancestors_.emplace_back(scope->id, root);
        expand_in(root, 0);
        return std::move(results_);
    }

private:
    // base is a directory (the empty path standing for the current one); the
    // components before index are matched.
    void expand_in(const fs::path& base, std::size_t index) {
        const Component& component = components_[index];
        if (component.recursive) {
            std::size_t last = index;
            while (last + 1 < components_.size() && components_[last + 1].recursive) ++last;
            descend(base, last);
            return;
        }
        // Case folding forces a listing, since a name in any case may match.
        if (component.literal && options_.case_sensitive) {
            const fs::path path = join(base, component.text);
            // inspect follows links, so an absent name or dangling link gives nothing and no error
            // entry.
            const auto entry = walk::inspect(path);
            if (entry) accept(path, *entry, index);
            return;
        }
        const auto children = sorted_children(base);
        if (!children) return;
        for (const walk::Entry& child : *children) {
            if (component.pattern.matches(name_of(child), options_)) accept(path_below(base, child), child, index);
        }
    }

    // "**" (at index) stands for the directories from base down.
    void descend(const fs::path& base, std::size_t index) {
        const auto children = sorted_children(base);
        if (!children) return;
        // When "**" is the final component, every directory it reaches is a result and no
        // following component is tried.
        const bool last = index + 1 == components_.size();
        for (const walk::Entry& child : *children) {
            const std::string_view name = name_of(child);
            const fs::path path = path_below(base, child);
            // "**" stops above the child: the child faces the rest of the pattern.
            if (!last && components_[index + 1].pattern.matches(name, options_)) accept(path, child, index + 1);
            // "**" takes the child in as well.
            if (child.type != walk::EntryType::directory) continue;
            // Hidden directories are neither yielded nor entered by "**" here, though the next
            // component may already have matched one above.
            if (options_.require_literal_leading_dot && name.starts_with('.')) continue;
            // A child already on the current path becomes an error entry and is not entered, which
            // keeps the recursion finite through symbolic links.
            if (const auto* ancestor = find_ancestor(child.id)) {
                results_.push_back(fail(fmt::format("File system loop found: {} leads back to its ancestor {}",
                                                    display(path), display(*ancestor))));
                continue;
            }
            // A final "**" gives each directory before its contents and before the gate is asked,
            // so a directory the gate refuses is still a result.
            if (last) results_.emplace_back(walk::Entry{path, child.type, child.is_symlink, child.id});
            if (!may_enter(path, child)) continue;
            // Pushing and popping around the call keeps ancestors_ equal to the directory chain
            // from the root to base.
            ancestors_.emplace_back(child.id, path);
            descend(path, index);
            ancestors_.pop_back();
        }
    }

    // The component at index matched the entry at path.
    void accept(const fs::path& path, const walk::Entry& entry, std::size_t index) {
        const bool is_dir = entry.type == walk::EntryType::directory;
        if (index + 1 == components_.size()) {
            // A trailing "/" in the pattern keeps only directories; the entry is stored under
            // path, which below the current directory has no leading "./".
            if (!require_dir_ || is_dir)
                results_.emplace_back(walk::Entry{path, entry.type, entry.is_symlink, entry.id});
            return;
        }
        // An intermediate component must lead to a directory the gate allows; anything else ends
        // this branch with no error entry.
        if (!is_dir || !may_enter(path, entry)) return;
        ancestors_.emplace_back(entry.id, path);
        expand_in(path, index + 1);
        ancestors_.pop_back();
    }

    // Sorting by name bytes makes the output order independent of the file system's; no error sink
    // is passed, so entries list_directory leaves out, such as dangling links, vanish silently.
    std::optional<std::vector<walk::Entry>> sorted_children(const fs::path& base) {
        auto children = walk::list_directory(base.empty() ? fs::path(".") : base);
        if (!children) {
            results_.push_back(fail(std::move(children.error())));
            return std::nullopt;
        }
        std::sort(children->begin(), children->end(),
                  [](const walk::Entry& a, const walk::Entry& b) { return name_of(a) < name_of(b); });
        return std::move(*children);
    }

    const fs::path* find_ancestor(const walk::FileId& id) const {
        for (const auto& [ancestor_id, path] : ancestors_) {
            if (ancestor_id == id) return &path;
        }
        return nullptr;
    }

    bool may_enter(const fs::path& path, const walk::Entry& entry) const {
        // The gate sees the entry under the path as it will be reported, not as listed.
        return !enter_ || enter_(walk::Entry{path, entry.type, entry.is_symlink, entry.id});
    }

    static fs::path join(const fs::path& base, const fs::path& name) { return base.empty() ? name : base / name; }

    // A listed entry's own name: the last component of its path.
    static std::string_view name_of(const walk::Entry& entry) {
        const std::string_view path = entry.path.native();
        // With no "/", rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
        return path.substr(path.rfind('/') + 1);
    }

    // Where a listed entry of base is given: its name alone below the current
    // directory, else its path as listed (base joined with its name).
    static fs::path path_below(const fs::path& base, const walk::Entry& entry) {
        return base.empty() ? fs::path(name_of(entry)) : entry.path;
    }

    std::vector<Component> components_;
    bool require_dir_;
    MatchOptions options_;
    walk::Gate enter_;
    std::vector<ExpandedEntry> results_;
    // Directories on the current path, to keep "**" from following a link round in a loop.
    std::vector<std::pair<walk::FileId, fs::path>> ancestors_;
};

}  // namespace

// Error entries stay in place and in order; only successful entries are reduced to their paths.
std::expected<std::vector<ExpandEntry>, PatternError> expand(std::string_view pattern, const MatchOptions& options) {
    auto entries = expand_entries(pattern, options);
    if (!entries) return std::unexpected(std::move(entries.error()));
    std::vector<ExpandEntry> paths;
    paths.reserve(entries->size());
    for (auto& entry : *entries) {
        if (entry) {
            paths.emplace_back(std::move(entry->path));
        } else {
            paths.emplace_back(std::unexpected(std::move(entry.error())));
        }
    }
    return paths;
}

std::expected<std::vector<ExpandedEntry>, PatternError> expand_entries(std::string_view pattern,
                                                                       const MatchOptions& options) {
    return expand_entries(fs::path(), pattern, options);
}

std::expected<std::vector<ExpandedEntry>, PatternError> expand_entries(const fs::path& base, std::string_view pattern,
                                                                       const MatchOptions& options,
                                                                       const walk::Gate& enter) {
    // The whole pattern is compiled only to check its syntax, so errors that need the full text,
    // such as a "**" sharing its component, are found first.
    if (auto whole = Pattern::compile(pattern); !whole) return std::unexpected(whole.error());

    fs::path root = base;
    std::size_t offset = 0;
    // A leading "/" switches to the file-system root, ignoring base, and skips all leading
    // slashes, so "//a" reads as "/a".
    if (pattern.starts_with('/')) {
        root = "/";
        offset = pattern.find_first_not_of('/');
        if (offset == std::string_view::npos) offset = pattern.size();
    }

    std::vector<Component> components;
    // Empty pieces from repeated slashes are skipped, so "a//b/" gives the components "a" and "b".
    while (offset < pattern.size()) {
        std::size_t end = pattern.find('/', offset);
        if (end == std::string_view::npos) end = pattern.size();
        const std::string_view text = pattern.substr(offset, end - offset);
        if (!text.empty()) {
            auto compiled = Pattern::compile(text);
            if (!compiled) {
                // A set holding "/" compiles as a whole but not once split at "/".
                PatternError error = compiled.error();
                // For "x/[/]" the whole compiles as one set, but the piece "[" fails at its
                // position 0, shifted by the two characters before it to 2.
                error.position += utf8::decode(pattern.substr(0, offset)).size();
                return std::unexpected(std::move(error));
            }
            // Only these three characters make a component a pattern; any other component is
            // looked up by its exact name.
            const bool literal = text.find_first_of("*?[") == std::string_view::npos;
            components.push_back(Component{std::string(text), std::move(*compiled), text == "**", literal});
        }
        // When no "/" was found, offset becomes the size plus one, which ends the loop.
        offset = end + 1;
    }

    // Read from the raw pattern, since splitting drops the empty last piece.
    const bool require_dir = pattern.ends_with('/');
    return Expander(std::move(components), require_dir, options, enter).run(root);
}

}  // namespace platform::wildcard
