#pragma once
// Expansion of a wildcard pattern over the file system: the paths that exist
// and match it, component by component.

#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/walk.hpp"
#include "platform/wildcard.hpp"

namespace platform::wildcard {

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

}  // namespace platform::wildcard
