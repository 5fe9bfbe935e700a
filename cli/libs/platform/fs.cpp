#include "platform/fs.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <system_error>

#include "platform/error.hpp"
#include "platform/unique_fd.hpp"
#include "platform/utf8.hpp"

namespace platform::fs {
namespace {

namespace stdfs = std::filesystem;

int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

Status write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(os_error(errno));
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

// The file a chain of symbolic links ends at (which need not exist yet).
Result<stdfs::path> follow_links(const stdfs::path& path) {
    stdfs::path target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        std::error_code ec;
        const stdfs::path link = stdfs::read_symlink(target, ec);
        if (ec) return target;
        target = link.is_absolute() ? link : target.parent_path() / link;
    }
    return fail(os_error(ELOOP));
}

// A new temporary file beside the file it will replace, open for writing;
// removed again unless it was renamed into place.
struct TempFile {
    stdfs::path path;
    UniqueFd file;

    TempFile(stdfs::path p, int fd) : path(std::move(p)), file(fd) {}
    TempFile(TempFile&& other) noexcept : path(std::move(other.path)), file(other.file.release()) {
        other.path.clear();
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile() {
        file.reset();
        if (!path.empty()) ::unlink(path.c_str());
    }
    void keep() { path.clear(); }
};

// ".<name>.<pid>.<n>.tmp", the name cut short where the whole would pass the
// longest name a folder may hold: a file whose own name is near that limit can
// still be written. The process id and the count keep it unique; the name only
// tells whose it is. The cut falls between characters, not inside one.
std::string temp_name(const std::string& name, unsigned n) {
    const std::string tail = "." + std::to_string(::getpid()) + "." + std::to_string(n) + ".tmp";
    std::size_t keep = std::min(name.size(), NAME_MAX - 1 - tail.size());
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return "." + name.substr(0, keep) + tail;
}

Result<TempFile> create_temp_file(const stdfs::path& folder, const stdfs::path& target, mode_t mode) {
    static std::atomic<unsigned> counter{0};
    // O_EXCL never takes over an existing file; a name in use means try the next.
    for (int attempt = 0; attempt < 100; ++attempt) {
        stdfs::path temp_path = folder / temp_name(target.filename().native(), counter.fetch_add(1));
        const int fd = open_retrying(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) return TempFile(std::move(temp_path), fd);
        if (errno != EEXIST) break;
    }
    return fail(os_error(errno));
}

// Writes the text into the temporary file and closes it, synced to disk when asked.
Status fill(TempFile& temp, std::string_view text, Durability durability) {
    if (auto written = write_all(temp.file.get(), text); !written) return written;
    if (durability == Durability::synced && ::fsync(temp.file.get()) != 0) return fail(os_error(errno));
    if (temp.file.close() != 0) return fail(os_error(errno));
    return {};
}

// Renames `from` to `to` unless something is at `to`.
Status rename_without_replacing(const stdfs::path& from, const stdfs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno == EEXIST) return fail(os_error(EEXIST));
    if (errno != EINVAL && errno != ENOSYS) return fail(os_error(errno));
    // A file system that cannot rename without replacing: a hard link never
    // replaces either, and is atomic as well.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return {};
    }
    if (errno == EEXIST) return fail(os_error(EEXIST));
    if (errno != EPERM && errno != EOPNOTSUPP) return fail(os_error(errno));
    // Nor links: look, then rename.
    struct stat st;
    if (::lstat(to.c_str(), &st) == 0) return fail(os_error(EEXIST));
    if (::rename(from.c_str(), to.c_str()) != 0) return fail(os_error(errno));
    return {};
}

// The first touch of a fresh page costs tens of microseconds on these
// machines: a large buffer asks for huge pages, which come two megabytes at a
// time (best effort; the part of the buffer they can cover).
void prefer_huge_pages(const char* buffer, std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    const auto address = reinterpret_cast<std::uintptr_t>(buffer);
    const auto start = (address + huge - 1) & ~(huge - 1);
    const auto end = (address + size) & ~(huge - 1);
    if (end > start) ::madvise(const_cast<char*>(buffer) + (start - address), end - start, MADV_HUGEPAGE);
#else
    (void)buffer;
    (void)size;
#endif
}

Error invalid_utf8_error() {
    return Error("stream did not contain valid UTF-8", std::make_error_code(std::errc::illegal_byte_sequence));
}

Error not_a_regular_file_error() {
    return Error("not a regular file", std::make_error_code(std::errc::invalid_argument));
}

void sync_folder(const stdfs::path& folder) {
    const int fd = open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Best effort: the rename is done; a folder that cannot be synced changes nothing.
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

Result<std::string> read_text(const stdfs::path& path) { return read_text(path, 0); }

Result<std::size_t> read_start(const stdfs::path& path, std::span<char> buffer) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    UniqueFd fd(open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return fail(os_error(errno));
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return fail(os_error(errno));
    }
}

Result<std::string> read_text(const stdfs::path& path, std::size_t spare_capacity) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer; the type is then
    // checked on what was opened, after any links.
    UniqueFd fd(open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return fail(os_error(errno));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return fail(os_error(errno));
    if (S_ISDIR(st.st_mode)) return fail(os_error(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail(not_a_regular_file_error());

    const auto size = static_cast<std::size_t>(st.st_size);
    std::string text;
    // One byte beyond the known size finds the end of the file.
    text.reserve(size + 1 + spare_capacity);
    prefer_huge_pages(text.data(), text.capacity());
    std::size_t used = 0;
    int read_errno = 0;
    bool at_end = false;
    // The buffer is filled by read() as it is, without being cleared first.
    const auto fill = [&](char* buffer, std::size_t capacity) {
        while (used < capacity) {
            const ssize_t n = ::read(fd.get(), buffer + used, capacity - used);
            if (n < 0) {
                if (errno == EINTR) continue;
                read_errno = errno;
                break;
            }
            if (n == 0) {
                at_end = true;
                break;
            }
            used += static_cast<std::size_t>(n);
        }
        return used;
    };
    text.resize_and_overwrite(size + 1, fill);
    // A file that grew meanwhile is read to its new end.
    while (read_errno == 0 && !at_end) text.resize_and_overwrite(text.size() * 2, fill);
    if (read_errno != 0) return fail(os_error(read_errno));
    if (used < size) return fail(Error("the file shrank while it was read", std::make_error_code(std::errc::io_error)));
    if (text.capacity() < used + spare_capacity) text.reserve(used + spare_capacity);
    if (!utf8::is_valid(text)) {
        return fail(invalid_utf8_error());
    }
    return text;
}

Status write_atomic(const stdfs::path& path, std::string_view text, mode_t mode, Durability durability) {
    auto target = follow_links(path);
    if (!target) return fail(target.error());
    if (!target->has_filename()) return fail(os_error(EISDIR));
    const stdfs::path folder = target->has_parent_path() ? target->parent_path() : stdfs::path(".");
    // The rename would replace a file the user may not write to, and the
    // folder's permission is all it asks for: keep a read-only file as it is.
    if (::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        return fail(os_error(errno));
    }

    auto temp = create_temp_file(folder, *target, mode);
    if (!temp) return fail(std::move(temp.error()));
    UniqueFd& file = temp->file;

    // A replaced file never ends up more open than it was: keep only the permission
    // bits that both the old file and the caller allow.
    struct stat old_file;
    if (::stat(target->c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode) &&
        ::fchmod(file.get(), (old_file.st_mode & 07777) & mode) != 0) {
        return fail(os_error(errno));
    }

    if (auto written = fill(*temp, text, durability); !written) return written;
    if (::rename(temp->path.c_str(), target->c_str()) != 0) return fail(os_error(errno));
    temp->keep();
    if (durability == Durability::synced) sync_folder(folder);
    return {};
}

Status write_new_atomic(const stdfs::path& path, std::string_view text, mode_t mode, Durability durability) {
    if (!path.has_filename()) return fail(os_error(EISDIR));
    const stdfs::path folder = path.has_parent_path() ? path.parent_path() : stdfs::path(".");
    auto temp = create_temp_file(folder, path, mode);
    if (!temp) return fail(std::move(temp.error()));
    if (auto written = fill(*temp, text, durability); !written) return written;
    if (auto placed = rename_without_replacing(temp->path, path); !placed) return placed;
    temp->keep();
    if (durability == Durability::synced) sync_folder(folder);
    return {};
}

Status check_writable(const stdfs::path& path) {
    auto target = follow_links(path);
    if (!target) return fail(target.error());
    if (!target->has_filename()) return fail(os_error(EISDIR));
    const stdfs::path folder = target->has_parent_path() ? target->parent_path() : stdfs::path(".");
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return fail(os_error(errno));
    if (!S_ISDIR(st.st_mode)) return fail(os_error(ENOTDIR));
    // Only a file can be replaced by one: a folder, a FIFO or a device there
    // is no place to write (looked at, never opened, so a FIFO cannot block).
    if (::lstat(target->c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return fail(os_error(EISDIR));
        if (!S_ISREG(st.st_mode)) return fail(not_a_regular_file_error());
    }
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return fail(os_error(errno));
    if (::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        return fail(os_error(errno));
    }
    return {};
}

bool something_at(const stdfs::path& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

Status create_dir_all(const stdfs::path& path, mode_t mode) {
    if (path.empty()) return {};
    // The folder itself first: its parents are only looked at when missing.
    auto make = [&]() -> std::optional<int> {
        if (::mkdir(path.c_str(), mode) == 0) return std::nullopt;
        const int err = errno;
        struct stat st;
        if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
        return err;
    };
    auto err = make();
    if (err && *err == ENOENT) {
        const stdfs::path parent = path.parent_path();
        if (parent.empty() || parent == path) return fail(os_error(*err));
        if (auto made = create_dir_all(parent, mode); !made) return made;
        err = make();
    }
    if (err) return fail(os_error(*err));
    return {};
}

}  // namespace platform::fs
