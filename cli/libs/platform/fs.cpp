#include "platform/fs.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>

#include "platform/os_error.hpp"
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

// Removes the temporary file unless it was renamed into place.
class TempFile {
public:
    explicit TempFile(stdfs::path path) : path_(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    const stdfs::path& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    stdfs::path path_;
};

// The first touch of a fresh page costs tens of microseconds on these
// machines: a large buffer asks for huge pages, which come two megabytes at a
// time (best effort; the part of the buffer they can cover).
void prefer_huge_pages(const char* buffer, std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    const auto start = (reinterpret_cast<std::uintptr_t>(buffer) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(buffer) + size) & ~(huge - 1);
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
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

Status write_atomic(const stdfs::path& path, std::string_view text, mode_t mode, bool durable) {
    auto target = follow_links(path);
    if (!target) return fail(target.error());
    if (!target->has_filename()) return fail(os_error(EISDIR));
    const stdfs::path folder = target->has_parent_path() ? target->parent_path() : stdfs::path(".");
    // The rename would replace a file the user may not write to, and the
    // folder's permission is all it asks for: keep a read-only file as it is.
    if (::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) {
        return fail(os_error(errno));
    }

    static std::atomic<unsigned> counter{0};
    int fd = -1;
    stdfs::path temp_path;
    // O_EXCL never takes over an existing file; a name in use means try the next.
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path = folder / ("." + target->filename().string() + "." + std::to_string(::getpid()) + "." +
                              std::to_string(counter.fetch_add(1)) + ".tmp");
        fd = open_retrying(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) return fail(os_error(errno));
    TempFile temp(temp_path);
    UniqueFd file(fd);

    // A replaced file never ends up more open than it was: keep only the permission
    // bits that both the old file and the caller allow.
    struct stat old_file;
    if (::stat(target->c_str(), &old_file) == 0 && S_ISREG(old_file.st_mode) &&
        ::fchmod(file.get(), (old_file.st_mode & 07777) & mode) != 0) {
        return fail(os_error(errno));
    }

    if (auto written = write_all(file.get(), text); !written) return written;
    if (durable && ::fsync(file.get()) != 0) return fail(os_error(errno));
    if (file.close() != 0) return fail(os_error(errno));
    if (::rename(temp.path().c_str(), target->c_str()) != 0) return fail(os_error(errno));
    temp.keep();
    if (durable) sync_folder(folder);
    return {};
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
