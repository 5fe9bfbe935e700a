#include "platform/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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

void sync_folder(const stdfs::path& folder) {
    const int fd = open_retrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Best effort: the rename is done; a folder that cannot be synced changes nothing.
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

Error invalid_utf8_error() {
    return Error("stream did not contain valid UTF-8", std::make_error_code(std::errc::illegal_byte_sequence));
}

Result<std::string> read_text(const stdfs::path& path) {
    UniqueFd fd(open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return fail(os_error(errno));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return fail(os_error(errno));
    if (S_ISDIR(st.st_mode)) return fail(os_error(EISDIR));

    std::string text;
    size_t used = 0;
    bool at_end = false;
    int error = 0;
    // Reads straight into the string's storage, which holds only what was read.
    const auto fill = [&](char* data, size_t room) {
        while (used < room) {
            const ssize_t n = ::read(fd.get(), data + used, room - used);
            if (n < 0) {
                if (errno == EINTR) continue;
                error = errno;
                break;
            }
            if (n == 0) {
                at_end = true;
                break;
            }
            used += static_cast<size_t>(n);
        }
        return used;
    };
    // One read beyond the known size finds the end of the file.
    size_t room = S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) + 1 : 64 * 1024;
    while (true) {
        text.resize_and_overwrite(room, fill);
        if (error != 0) return fail(os_error(error));
        if (at_end) break;
        room *= 2;
    }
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
