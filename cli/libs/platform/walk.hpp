#pragma once
// Directory listing and recursive directory walk. Symbolic links are followed
// everywhere; entries come in the order the file system gives them (no
// sorting). Entries that cannot be read are left out and, when the caller
// passes an error sink, reported to it; the walk itself never fails.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/error.hpp"

namespace platform::walk {

// What an entry leads to, symbolic links followed.
enum class EntryType { file, directory, other };

// Identity of a file: device and inode.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};

struct Entry {
    std::filesystem::path path;         // the directory as given joined with the entry's name
    EntryType type = EntryType::other;  // of the target when the entry is a symbolic link
    bool is_symlink = false;            // the entry itself is a symbolic link
    FileId id;                          // of the target when the entry is a symbolic link; a plain
                                        // file listed in a directory gets the directory's device
};

// Receives each entry that is left out: an unreadable directory, a dangling
// link or a link loop, a link back to a directory on the walked path.
using ErrorSink = std::function<void(const Error&)>;
using Visitor = std::function<void(const Entry&)>;

// The entry for one path, symbolic links followed. Fails with the operating
// system's text when the path leads nowhere.
Result<Entry> inspect(const std::filesystem::path& path);

// The entries of one directory ("." and ".." excluded). Fails when the
// directory cannot be read: the error's root is the operating system's text,
// its outermost message names the directory as well; its code is the errno value.
Result<std::vector<Entry>> list_directory(const std::filesystem::path& dir, const ErrorSink& on_error = {});

// Calls visit for every entry below root, depth first: a directory's entry
// comes before its contents. There is no depth limit. A link that leads back to
// a directory on the current path (root included) is reported, not followed
// and not visited, so the walk always ends. An unreadable root gives no entry.
// When `enter` is given, a directory is entered only if it gives true for it
// (after it was visited).
using Gate = std::function<bool(const Entry&)>;
void walk_tree(const std::filesystem::path& root, const Visitor& visit, const ErrorSink& on_error = {},
               const Gate& enter = {});

}  // namespace platform::walk
