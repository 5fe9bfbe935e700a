#pragma once
// Bytes written once, front to back, and then read back from any offset: held
// in memory up to a limit and beyond it in an unnamed temporary file, so that
// a large output (a request body of hundreds of megabytes) does not have to
// sit in memory. The file has no name (or loses it as soon as it is made), is
// readable by its owner only, and vanishes with the object.
//
// Writing never loses bytes: when no temporary file can be made, or writing
// to it fails (a full disk), the bytes stay in memory instead.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.hpp"
#include "platform/unique_fd.hpp"

namespace platform {

class SpooledFile {
public:
    static constexpr std::size_t default_memory_limit = std::size_t{4} << 20;

    // Bytes beyond `memory_limit` go to the temporary file, in pieces of about that size.
    explicit SpooledFile(std::size_t memory_limit = default_memory_limit);
    SpooledFile(SpooledFile&&) noexcept = default;
    SpooledFile& operator=(SpooledFile&&) noexcept = default;

    // Appends the bytes. Fails only when bytes written to the file earlier
    // can be neither kept there nor read back; every later call fails then too.
    Status append(std::string_view bytes);

    std::uint64_t size() const { return file_size_ + memory_.size(); }
    // Whether any bytes went to the temporary file.
    bool spilled() const { return file_.get() >= 0; }

    // Copies bytes from `offset` on into `out`, as many as fit and remain;
    // the number copied (0 at the end). Fails with the system's text when
    // the file cannot be read.
    Result<std::size_t> read_at(std::uint64_t offset, std::span<char> out) const;

private:
    // Moves the bytes held in memory to the end of the file, making the file first.
    Status flush();
    // Brings the file's bytes back in front of those in memory and stops using the file.
    Status take_back();

    std::size_t memory_limit_;
    std::string memory_;  // the bytes after the file's, or all of them while there is no file
    UniqueFd file_;
    std::uint64_t file_size_ = 0;  // bytes in the file, all before those in memory
    bool file_failed_ = false;     // no file will be tried again
    std::string broken_;           // set when bytes were lost: the reason
};

}  // namespace platform
