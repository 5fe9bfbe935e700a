#pragma once
// A large file's text mapped into memory instead of copied: reading a catalog
// of hundreds of megabytes then costs neither a buffer of that size nor the
// copy into it. The text is followed in memory by at least kPadding readable
// zero bytes, which parsers that read ahead in wide blocks need.
//
// The file is read when mapped; it must not shrink while the mapping lives.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace platform::fs {

class MappedText {
public:
    static constexpr std::size_t kPadding = 64;

    MappedText(MappedText&& other) noexcept;
    MappedText& operator=(MappedText&& other) noexcept;
    MappedText(const MappedText&) = delete;
    MappedText& operator=(const MappedText&) = delete;
    ~MappedText();

    std::string_view text() const { return {data_, size_}; }

private:
    friend Result<MappedText> map_text(const std::filesystem::path& path);
    MappedText() = default;
    void release() noexcept;

    const char* data_ = nullptr;
    std::size_t size_ = 0;
    void* region_ = nullptr;    // the mapping, when the file was mapped
    std::size_t region_size_ = 0;
    std::string copy_;          // the text and its padding, when it was read instead
};

// The whole file as UTF-8 text, with the errors of read_text (fs.hpp). A file
// that cannot be mapped (a pipe, say) is read into memory instead.
Result<MappedText> map_text(const std::filesystem::path& path);

}  // namespace platform::fs
