#pragma once
// JSON text with room behind it: the parser reads a few bytes past the end of
// the text, so text that is not followed by that room is copied before it is
// parsed. Files read through read_padded are read straight into a buffer with
// that room and parsed where they lie.

#include "platform/error.hpp"

#include <cstddef>
#include <filesystem>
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

    // Moves keep the buffer and so the room behind the text; copies would not.
    PaddedText(PaddedText&&) noexcept = default;
    PaddedText& operator=(PaddedText&&) noexcept = default;
    PaddedText(const PaddedText&) = delete;
    PaddedText& operator=(const PaddedText&) = delete;

    std::string_view view() const { return text_; }

private:
    std::string text_;
};

// Reads the whole file as UTF-8 text, with the errors of fs::read_text (a
// regular file only; read into memory, never mapped). The text goes into one
// buffer of the file's size plus the padding: a catalog of hundreds of
// megabytes is neither copied a second time nor cleared before it is read.
Result<PaddedText> read_padded(const std::filesystem::path& path);

}  // namespace platform::json
