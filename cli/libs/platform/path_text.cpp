/*
 * Works on path text alone, with "/" as the only separator and no look at the filesystem. Paths
 * are split into Components (whether absolute, and the names between slashes), changed as lists of
 * names, then joined again. fold resolves ".." lexically, join_folded applies a folded path's
 * leading climbs to a base, and normalize, relative_to and strip_prefix compare or tidy names
 * without resolving "..".
 */
#include "platform/path_text.hpp"

#include <algorithm>
#include <vector>

#include "platform/utf8.hpp"

namespace platform::path_text {
namespace {

// The root is held by absolute, not as a name.
struct Components {
    bool absolute = false;
    std::vector<std::string_view> names;
};

// Which "." components a split keeps.
enum class Dots { drop, keep_leading, keep };

// Splits at "/"; empty components go, and "." ones as `dots` says (a leading
// one is the "." that starts a relative path).
Components split(std::string_view path, Dots dots) {
    Components out;
    out.absolute = path.starts_with('/');
    std::size_t offset = 0;
    // The test is <= so that the text after the last slash is looked at too; an empty one is
    // dropped.
    while (offset <= path.size()) {
        std::size_t end = path.find('/', offset);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(offset, end - offset);
        // With keep_leading, "./a/./b" gives the names ".", "a", "b".
        const bool keep_dot = dots == Dots::keep || (dots == Dots::keep_leading && !out.absolute && offset == 0);
        if (!name.empty() && (name != "." || keep_dot)) out.names.push_back(name);
        offset = end + 1;
    }
    return out;
}

// A text that ends in "/" gets no second slash: names a, b after "/" give "/a/b".
std::string join(const std::vector<std::string_view>& names, std::size_t from, std::string text = {}) {
    for (std::size_t i = from; i < names.size(); ++i) {
        if (!text.empty() && !text.ends_with('/')) text += '/';
        text += names[i];
    }
    return text;
}

// One ".." applied to the end of the names: the last name goes, unless there
// is none to take (a relative path then climbs further, an absolute one stays
// at the root). "." names on the way go too.
void climb(Components& parts) {
    while (!parts.names.empty() && parts.names.back() == ".") parts.names.pop_back();
    // A relative path's ".." names stay and pile up: ".." then ".." gives "../..".
    if (!parts.names.empty() && parts.names.back() != "..") {
        parts.names.pop_back();
    } else if (!parts.absolute) {
        parts.names.push_back("..");
    }
}

}  // namespace

// "a/./b/../c/" folds to "a/c/"; "a/.." to "."; "/.." to "/", since climbing stops at the root.
std::string fold(std::string_view path) {
    if (path.empty()) return {};
    Components parts = split(path, Dots::drop);
    Components folded{.absolute = parts.absolute, .names = {}};
    for (const std::string_view name : parts.names) {
        if (name == "..") {
            climb(folded);
        } else {
            folded.names.push_back(name);
        }
    }
    std::string out = join(folded.names, 0, folded.absolute ? "/" : "");
    if (out.empty()) out.push_back('.');
    // The path's trailing slash is kept.
    if (path.size() > 1 && path.ends_with('/') && !out.ends_with('/')) out += '/';
    return out;
}

// Base "/x/y" with "../z": climbs "..", rest "z", the base climbs to "/x", result "/x/z".
std::filesystem::path join_folded(const std::filesystem::path& base, std::string_view path) {
    if (path.empty()) return base / path;
    const std::string folded = fold(path);
    // An absolute path replaces the base.
    if (folded.starts_with('/')) return folded;
    const auto [climbs, rest] = split_leading_climbs(folded);
    if (climbs.empty()) return rest.empty() ? base : base / rest;
    // Base names are split with their "." names kept; climb drops those before taking a name.
    Components from = split(base.native(), Dots::keep);
    for (std::size_t i = 0; i < split(climbs, Dots::drop).names.size(); ++i) climb(from);
    const std::string start = join(from.names, 0, from.absolute ? "/" : "");
    // A base climbed away entirely, such as "a" with "..", leaves the current directory.
    if (start.empty()) return rest.empty() ? std::filesystem::path(".") : std::filesystem::path(rest);
    return rest.empty() ? std::filesystem::path(start) : std::filesystem::path(start) / rest;
}

// "../../a" gives climbs "../.." and rest "a"; ".." alone gives climbs ".." and an empty rest.
LeadingClimbs split_leading_climbs(std::string_view folded) {
    std::size_t end = 0;  // past the last ".." taken
    while (folded.substr(end) == ".." || folded.substr(end).starts_with("../")) {
        end = std::min(folded.size(), end + 3);
    }
    std::string_view rest = folded.substr(end);
    if (rest == "." || rest == "./") rest = {};
    const std::string_view climbs = folded.substr(0, end);
    return {climbs.ends_with('/') ? climbs.substr(0, climbs.size() - 1) : climbs, rest};
}

// Empty names and "." names after the first go, and ".." is left as it is: "./a//./b/" gives
// "./a/b".
std::string normalize(std::string_view path) {
    const Components parts = split(path, Dots::keep_leading);
    return join(parts.names, 0, parts.absolute ? "/" : "");
}

// Path "/a/b/c" from base "/a/d": one name in common, one ".." for "d", result "../b/c". An
// absolute path against a relative base comes back unchanged, and equal paths give "".
std::optional<std::string> relative_to(std::string_view path, std::string_view base) {
    const Components target = split(path, Dots::drop);
    const Components from = split(base, Dots::drop);
    if (target.absolute != from.absolute) {
        if (target.absolute) return std::string(path);
        return std::nullopt;
    }
    std::size_t common = 0;
    while (common < target.names.size() && common < from.names.size() && target.names[common] == from.names[common]) {
        ++common;
    }
    std::vector<std::string_view> names;
    for (std::size_t i = common; i < from.names.size(); ++i) {
        // A ".." in the base past the common names cannot be undone by names, so there is no
        // answer.
        if (from.names[i] == "..") return std::nullopt;
        names.push_back("..");
    }
    names.insert(names.end(), target.names.begin() + static_cast<std::ptrdiff_t>(common), target.names.end());
    return join(names, 0);
}

// Prefixes match by whole names: "/a/b" strips "/a" to "b", while "/ab" has no prefix "/a".
std::optional<std::string> strip_prefix(std::string_view path, std::string_view base) {
    const Components target = split(path, Dots::keep_leading);
    const Components prefix = split(base, Dots::keep_leading);
    if (target.absolute != prefix.absolute || prefix.names.size() > target.names.size()) return std::nullopt;
    for (std::size_t i = 0; i < prefix.names.size(); ++i) {
        if (target.names[i] != prefix.names[i]) return std::nullopt;
    }
    return join(target.names, prefix.names.size());
}

// The path's bytes are shown as text through utf8::lossy.
std::string display(const std::filesystem::path& path) { return utf8::lossy(path.native()); }

}  // namespace platform::path_text
