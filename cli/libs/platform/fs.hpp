#pragma once
// Whole-file reading and writing.
//
// Errors carry the system's text (see os_error in error.hpp) and a code that tells the
// kinds of failure apart:
//   std::errc::no_such_file_or_directory  the file or a folder on its path is missing
//   std::errc::permission_denied          no permission to read or write
//   std::errc::is_a_directory             the path names a directory
//   std::errc::illegal_byte_sequence      the text is not valid UTF-8
//   std::errc::invalid_argument           the path names something to read that is not a
//                                         regular file (a FIFO, a device, a socket)
//   std::errc::io_error                   the file shrank while it was read
//   any other errno value                 other input/output failures

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace platform::fs {

// Reads the whole file as UTF-8 text. Invalid UTF-8 fails with
// "stream did not contain valid UTF-8".
//
// Only regular files are read (links are followed): the file is opened without
// blocking and anything else fails with "not a regular file", so that a FIFO
// or a link to a device can neither hang the program nor fill its memory. The
// text is copied into memory, never mapped: a file that shrinks while it is
// read (rewritten in place by another program) is a read error, never a signal.
Result<std::string> read_text(const std::filesystem::path& path);
// The same, leaving at least `spare_capacity` bytes of capacity behind the
// text, for parsers that read past its end: the text is read into its final
// buffer, never copied again.
Result<std::string> read_text(const std::filesystem::path& path, std::size_t spare_capacity);

// Reads the start of a file into `buffer`, as many bytes as fit: fewer only
// when the file is shorter (a regular file gives all it has in one read).
// The bytes are not checked for UTF-8. For a question that the first bytes
// of a file usually settle, without the cost of reading it whole.
Result<std::size_t> read_start(const std::filesystem::path& path, std::span<char> buffer);

// Whether a write waits until its text and the folder entry are on the disk.
// `unsynced` still gives other processes the old or the new text, never a
// mix, but a power cut may lose the write: for files that replace nothing and
// can be made again, written by the thousand.
enum class Durability { synced, unsynced };

// Replaces the file's whole contents so that a reader sees either the old or
// the new text, never a mix: the text goes into a new temporary file in the
// same folder, created with `mode` (less the process umask), is synced to
// disk (unless `unsynced`) and renamed over the target. A file that is
// replaced keeps only the permission bits that both it and `mode` allow, so a
// rewrite never widens access to it. A file the user may not write to is not
// replaced, although the rename alone would allow it: that fails with
// "Permission denied". On any failure the temporary file is removed and the
// old file stays as it was. A symbolic link is followed: the file it points
// to is replaced and the link stays.
Status write_atomic(const std::filesystem::path& path, std::string_view text, mode_t mode = 0666,
                    Durability durability = Durability::synced);

// Writes a file where nothing is yet, whole or not at all, as write_atomic
// does, but the rename replaces nothing: when something is at the path (a
// dangling symbolic link included) it stays as it is and the write fails with
// std::errc::file_exists. Nothing is looked up before the write, so a new file
// costs no more system calls than the write itself needs.
Status write_new_atomic(const std::filesystem::path& path, std::string_view text, mode_t mode = 0666,
                        Durability durability = Durability::synced);

// Whether write_atomic may write the file, as far as can be told without
// writing: the folder that holds it (links followed) exists, is a folder and
// lets the process create files in it, and the file is absent or a regular
// file that may be written to. Fails with the system's error:
// std::errc::not_a_directory, is_a_directory (a folder is there),
// permission_denied, read_only_file_system, no_such_file_or_directory (the
// folder is missing) and the like, or with "not a regular file"
// (std::errc::invalid_argument) for a FIFO, a device or a socket there, which
// is looked at but never opened. For asking before work that a failed write
// would waste; the write itself may still fail (a full disk, say).
Status check_writable(const std::filesystem::path& path);

// Whether anything at all is at the path: a file, a folder, a special file or
// a symbolic link, dangling or not (the link itself is looked at).
bool something_at(const std::filesystem::path& path);

// Creates the folder and every missing parent. Each folder created gets `mode`
// (less the process umask); folders that exist keep their permissions. An
// existing folder is no error; an existing entry that is not a folder is.
Status create_dir_all(const std::filesystem::path& path, mode_t mode = 0777);

}  // namespace platform::fs
