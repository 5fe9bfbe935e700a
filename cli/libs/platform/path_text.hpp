#pragma once
// Path arithmetic on path texts alone: the file system is never consulted, so
// symbolic links are not resolved. Only fold and join_folded take ".." away.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::path_text {

// The path in normal form: repeated "/" collapse to one, "." components are
// dropped except a leading one, a trailing "/" is dropped, ".." stays.
// "a//b/./c/" gives "a/b/c", "./x/" gives "./x", "/" stays "/".
std::string normalize(std::string_view path);

// The path with "." and ".." folded away lexically: a ".." takes away the
// name before it; one with no name before it stays at the start of a relative
// path and goes at the root of an absolute one. Repeated "/" collapse to one;
// a trailing "/" stays. A relative path that folds to nothing is ".".
// "a/./b/../c/" gives "a/c/", "a/../../b" gives "../b", "/../a" gives "/a".
std::string fold(std::string_view path);

// The path that `path` names from the folder base: an absolute path stands for
// itself, folded; a relative one is folded and joined to base, whose own text
// is kept as written except for the names that the path's leading ".." take
// away (base "/p/proj" with "../out/./m" gives "/p/out/m"). A path that folds
// to "." names base itself; an empty one is joined as it is (base and "/").
std::filesystem::path join_folded(const std::filesystem::path& base, std::string_view path);

// A folded relative path cut after the ".." components it starts with:
// "../../a/b" gives "../.." and "a/b", "a/b" gives "" and "a/b". A rest that
// names nothing ("." or "./") is "".
struct LeadingClimbs {
    std::string_view climbs;
    std::string_view rest;
};
LeadingClimbs split_leading_climbs(std::string_view folded);

// The path that leads from base to path: the components both start with are
// dropped, each remaining component of base becomes "..", and the rest of path
// follows ("" when the two are the same). An absolute path with a relative base
// is given back unchanged. None when no such path can be told from the texts:
// a relative path with an absolute base, or a ".." among base's components
// after the common start (what it leads back to depends on the file system).
std::optional<std::string> relative_to(std::string_view path, std::string_view base);

// What is left of path after the components of base, joined by "/" ("" when
// the two are the same), or none when path does not start with base. Empty
// and "." components count for nothing, except a "." that starts a path:
// "./a/b" starts with "." but not with "a".
std::optional<std::string> strip_prefix(std::string_view path, std::string_view base);

// The path as text for messages: its bytes read as UTF-8, ill-formed
// sequences shown as U+FFFD.
std::string display(const std::filesystem::path& path);

}  // namespace platform::path_text
