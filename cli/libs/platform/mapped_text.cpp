/*
 * Gives a file's text with at least kPadding zero bytes readable after it. A regular, non-empty
 * file is mapped at the start of a larger anonymous mapping rounded up to whole pages. Any other
 * file is read through read_text into copy_, with the zero bytes appended there. data_ points at
 * whichever holds the text, and a move hands the mapping over so that only one object ever unmaps
 * it.
 */
#include "platform/mapped_text.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "platform/fs.hpp"
#include "platform/os_error.hpp"
#include "platform/unique_fd.hpp"
#include "platform/utf8.hpp"

namespace platform::fs {
MappedText::MappedText(MappedText&& other) noexcept { *this = std::move(other); }

MappedText& MappedText::operator=(MappedText&& other) noexcept {
    if (this == &other) return *this;
    release();
    region_ = std::exchange(other.region_, nullptr);
    region_size_ = std::exchange(other.region_size_, 0);
    copy_ = std::move(other.copy_);
    size_ = std::exchange(other.size_, 0);
    // data_ is recomputed, not taken over: a moved std::string may hold its bytes in a different
    // place, so other.data_ may not point into copy_.
    data_ = region_ != nullptr ? static_cast<const char*>(region_) : copy_.data();
    other.data_ = nullptr;
    return *this;
}

MappedText::~MappedText() { release(); }

void MappedText::release() noexcept {
    // Only the mapping is freed here; copy_ frees itself.
    if (region_ != nullptr) ::munmap(region_, region_size_);
    region_ = nullptr;
    region_size_ = 0;
}

Result<MappedText> map_text(const std::filesystem::path& path) {
    int raw;
    do {
        // An open interrupted by a signal is retried.
        raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (raw < 0 && errno == EINTR);
    if (raw < 0) return fail(os_error(errno));
    UniqueFd fd(raw);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return fail(os_error(errno));
    if (S_ISDIR(st.st_mode)) return fail(os_error(EISDIR));

    MappedText mapped;
    // A file of size zero cannot be mapped (mmap rejects a length of 0), so it is read like a
    // pipe.
    if (!S_ISREG(st.st_mode) || st.st_size == 0) {
        auto text = read_text(path);
        if (!text) return fail(std::move(text.error()));
        mapped.size_ = text->size();
        mapped.copy_ = std::move(*text);
        // The zero bytes are in copy_ but not counted in size_, so text() leaves them out.
        mapped.copy_.append(MappedText::kPadding, '\0');
        mapped.data_ = mapped.copy_.data();
        return mapped;
    }

    const auto size = static_cast<std::size_t>(st.st_size);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Room for the padding after the file: zero pages of an anonymous mapping
    // that the file's own mapping covers from the start.
    const std::size_t region_size = (size + MappedText::kPadding + page - 1) / page * page;
    // With a 5000-byte file, 4096-byte pages and 64 bytes of padding, the region is (5000 + 64 +
    // 4095) / 4096 * 4096 = 8192 bytes.
    void* region = ::mmap(nullptr, region_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return fail(os_error(errno));
    // Stored before the file is mapped, so that every failure below unmaps the region in the
    // destructor.
    mapped.region_ = region;
    mapped.region_size_ = region_size;
    // MAP_FIXED puts the file over the start of the reserved region, and MAP_POPULATE reads it in
    // now; bytes past the file's end read as zero.
    if (::mmap(region, size, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, fd.get(), 0) == MAP_FAILED) {
        return fail(os_error(errno));
    }
    mapped.data_ = static_cast<const char*>(region);
    mapped.size_ = size;
    if (!utf8::is_valid(mapped.text())) return fail(invalid_utf8_error());
    return mapped;
}

}  // namespace platform::fs
