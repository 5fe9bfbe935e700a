/*
 * Keeps appended bytes in memory until they reach the limit, then moves them to the end of an
 * unnamed temporary file, so the file holds the earliest bytes and memory the rest. When a write
 * to the file fails, take_back() moves the file's bytes back into memory and no file is tried
 * again. read_at() takes the file part with pread and copies the rest from memory, so no file
 * position is kept between calls.
 */
#include "platform/spooled_file.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/error.hpp"

namespace platform {
namespace {

// A new empty file in the temporary directory (TMPDIR, else /tmp) that no
// other process can open by name; -1 when none can be made.
int open_unnamed_file() {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
    if (ec) return -1;
    int fd;
    do {
        // Opening the directory with O_TMPFILE makes a file that never has a name; a call cut
        // short by a signal is repeated.
        fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return fd;
    // File systems without unnamed files: a named one (mode 0600), unlinked at once.
    std::string pattern = (dir / "kivi-spool-XXXXXX").native();
    // mkostemp replaces the Xs in place, so pattern then holds the name that is unlinked.
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(pattern.c_str());
    return fd;
}

bool write_all_at(int fd, std::string_view bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin without progress.
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// Reads exactly out.size() bytes from offset, or fails.
Status read_exactly_at(int fd, std::span<char> out, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(os_error(errno));
        if (n == 0) return fail(os_error(EIO));  // the file is shorter than what was written to it
        done += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace

// A limit of 0 becomes 1, so any non-empty append then flushes at once.
SpooledFile::SpooledFile(std::size_t memory_limit) : memory_limit_(std::max<std::size_t>(memory_limit, 1)) {}

Status SpooledFile::append(std::string_view bytes) {
    if (!broken_.empty()) return fail(broken_);
    memory_.append(bytes);
    // With a 4 MiB limit, appends of 1 MiB reach it on the fourth, which flushes all 4 MiB
    // together; after file_failed_, bytes only gather in memory.
    if (memory_.size() < memory_limit_ || file_failed_) return {};
    return flush();
}

Status SpooledFile::flush() {
    if (file_.get() < 0) {
        const int fd = open_unnamed_file();
        // Having no file is not an error: the bytes stay in memory and file_failed_ stops further
        // attempts.
        if (fd < 0) {
            file_failed_ = true;
            return {};
        }
        file_.reset(fd);
    }
    if (write_all_at(file_.get(), memory_, file_size_)) {
        file_size_ += memory_.size();
        memory_.clear();
        return {};
    }
    return take_back();
}

Status SpooledFile::take_back() {
    file_failed_ = true;
    std::string all(static_cast<std::size_t>(file_size_), '\0');
    if (auto read = read_exactly_at(file_.get(), all, 0); !read) {
        broken_ = "the temporary file of a large output cannot be read back: " + read.error().outermost();
        return fail(broken_);
    }
    all += memory_;
    memory_ = std::move(all);
    file_.reset();
    file_size_ = 0;
    return {};
}

Result<std::size_t> SpooledFile::read_at(std::uint64_t offset, std::span<char> out) const {
    if (!broken_.empty()) return fail(broken_);
    if (offset >= size()) return 0;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size() - offset));
    std::size_t done = 0;
    if (offset < file_size_) {
        // Example: 100 bytes in the file, 50 in memory, offset 90 and room for 30 give 10 bytes
        // from the file, then 20 from memory starting at its index 0.
        done = static_cast<std::size_t>(std::min<std::uint64_t>(count, file_size_ - offset));
        if (auto read = read_exactly_at(file_.get(), out.first(done), offset); !read) return fail(read.error());
    }
    const std::size_t from_memory = count - done;
    if (from_memory > 0) {
        std::memcpy(out.data() + done, memory_.data() + (offset + done - file_size_), from_memory);
    }
    return count;
}

}  // namespace platform
