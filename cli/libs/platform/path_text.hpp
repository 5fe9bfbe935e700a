#pragma once
// Path arithmetic on path texts alone: the file system is never consulted, so
// symbolic links are not resolved and ".." is never folded away.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::path_text {

// The path in normal form: repeated "/" collapse to one, "." components are
// dropped except a leading one, a trailing "/" is dropped, ".." stays.
// "a//b/./c/" gives "a/b/c", "./x/" gives "./x", "/" stays "/".
std::string normalize(std::string_view path);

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
