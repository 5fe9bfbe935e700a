#pragma once
// JSON text with room behind it: the parser reads a few bytes past the end of
// the text, so text that is not followed by that room is copied before it is
// parsed. Large documents read through read_padded are parsed where they lie.

#include "platform/error.hpp"
#include "platform/mapped_text.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::json {

class PaddedText {
public:
    // The bytes that must be readable after the text.
    static constexpr std::size_t padding = 64;

    PaddedText() : PaddedText(std::string()) {}
    // Takes the text; copies it only when its spare capacity is too small.
    explicit PaddedText(std::string text);
    // Takes a mapped file, which has the room behind it already.
    explicit PaddedText(fs::MappedText mapped);

    // Moves keep the buffer and so the room behind the text; copies would not.
    PaddedText(PaddedText&&) noexcept = default;
    PaddedText& operator=(PaddedText&&) noexcept = default;
    PaddedText(const PaddedText&) = delete;
    PaddedText& operator=(const PaddedText&) = delete;

    std::string_view view() const { return mapped_ ? mapped_->text() : std::string_view(text_); }

private:
    std::string text_;
    std::optional<fs::MappedText> mapped_;
};

// Reads the whole file as UTF-8 text, with the errors of fs::read_text. The
// file is mapped rather than copied (see mapped_text.hpp): a catalog of
// hundreds of megabytes then needs no buffer of that size.
Result<PaddedText> read_padded(const std::filesystem::path& path);

}  // namespace platform::json
