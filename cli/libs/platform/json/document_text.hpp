#pragma once
// The text of a JSON document: read with the room the parser needs behind it,
// and held for the records decoded from it.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.hpp"

namespace platform::json {

// JSON text with room behind it: the parser reads a few bytes past the end of
// the text, so text that is not followed by that room is copied before it is
// parsed. Files read through read_padded are read straight into a buffer with
// that room and parsed where they lie.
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

// The text of a JSON document that the records decoded from it borrow their
// strings from (platform::Text), so that a document of hundreds of megabytes
// is not copied string by string into its records: plain strings borrow from
// the text itself, strings that had to be unescaped from copies kept here.
// The owner of the records keeps a share of it for as long as they live.
class HeldText {
public:
    explicit HeldText(PaddedText text) : text_(std::move(text)) {}
    HeldText(const HeldText&) = delete;
    HeldText& operator=(const HeldText&) = delete;

    std::string_view view() const { return text_.view(); }

    // A copy of `text` that lives as long as this, followed by `room` more
    // bytes that may be read (for text that is parsed in turn).
    // Keeping a copy leaves the held text as it is, so it may be asked of a
    // const HeldText.
    std::string_view keep(std::string_view text, std::size_t room = 0) const;

private:
    PaddedText text_;
    // Kept strings are small and many: one growing block after another.
    mutable std::pmr::monotonic_buffer_resource kept_;
};

// A share in held text, for the owner of records that borrow from it. Shares
// compare equal whatever they hold: where the strings of a record lie is no
// part of its value.
struct HeldTextShare {
    std::shared_ptr<const HeldText> text;

    friend bool operator==(const HeldTextShare&, const HeldTextShare&) { return true; }
};

}  // namespace platform::json
