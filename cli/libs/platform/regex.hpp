#pragma once
// Regular expressions (Perl-compatible syntax) over UTF-8 text. Case-insensitive
// matching, "\s", "\w", "\d" and the like follow Unicode. "$" matches only at the
// very end of the subject (not before a final line feed). A subject that is not
// valid UTF-8 is searched all the same: ill-formed bytes match nothing.
//
// A compiled Regex is immutable and may be shared between threads.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace platform::regex {

struct CompileOptions {
    bool caseless = false;
};

// One capture group that took part in a match: its byte offsets in the subject
// and its text (a view into the subject).
struct Capture {
    std::size_t start;
    std::size_t end;
    std::string_view text;
};

struct Match {
    // Index 0 is the whole match, then the groups in order of their opening
    // parenthesis; a group that did not take part is empty.
    std::vector<std::optional<Capture>> groups;

    // Every match has its whole; the empty capture stands in only to keep the access checked.
    const Capture& whole() const {
        static constexpr Capture kNone{0, 0, {}};
        const std::optional<Capture>& first = groups.front();
        return first ? *first : kNone;
    }
    const std::optional<Capture>& group(std::size_t index) const { return groups.at(index); }
};

class Regex {
public:
    // Fails with the pattern, the offset and the engine's text when the pattern is invalid.
    static Result<Regex> compile(std::string_view pattern, const CompileOptions& options = {});

    // The leftmost match, or none. Fails only when the search exceeds its work limit.
    Result<std::optional<Match>> find(std::string_view subject) const;
    // Whether there is a match anywhere in the subject.
    Result<bool> is_match(std::string_view subject) const;

    const std::string& pattern() const;

private:
    struct Compiled;
    explicit Regex(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace platform::regex
