/*
 * Builds text buffers with readable room after the text and gives held text an arena in which
 * copies of strings live until the held text is destroyed.
 */
#include "platform/json/document_text.hpp"

#include <simdjson.h>

#include <cstring>

#include "platform/fs.hpp"

namespace platform::json {

// The padding must cover at least what simdjson reads past the end.
static_assert(PaddedText::padding >= simdjson::SIMDJSON_PADDING);

PaddedText::PaddedText(std::string text) : text_(std::move(text)) {
    const std::size_t size = text_.size();
    // Growing and shrinking again keeps the capacity and leaves the room
    // behind the text initialised.
    text_.resize(size + padding);
    text_.resize(size);
}

Result<PaddedText> read_padded(const std::filesystem::path& path) {
    auto text = fs::read_text(path, PaddedText::padding);
    if (!text) return std::unexpected(std::move(text.error()));
    return PaddedText(std::move(*text));
}

std::string_view HeldText::keep(std::string_view text, std::size_t room) const {
    // Empty text with no room needs no copy.
    if (text.empty() && room == 0) return {};
    // The monotonic resource frees nothing on its own: every copy lives until the HeldText is
    // destroyed.
    char* copy = static_cast<char*>(kept_.allocate(text.size() + room, 1));
    std::memcpy(copy, text.data(), text.size());
    // The room is filled with spaces, so a parser reading past the copy sees white space. For
    // example, keep("ab", 64) allocates 66 bytes and returns a view of 2.
    std::memset(copy + text.size(), ' ', room);
    return {copy, text.size()};
}

}  // namespace platform::json
