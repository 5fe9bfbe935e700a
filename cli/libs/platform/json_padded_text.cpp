#include "platform/json_padded_text.hpp"

#include <simdjson.h>

namespace platform::json {

static_assert(PaddedText::padding >= simdjson::SIMDJSON_PADDING);
static_assert(fs::MappedText::kPadding >= PaddedText::padding);

PaddedText::PaddedText(std::string text) : text_(std::move(text)) {
    const std::size_t size = text_.size();
    // Growing and shrinking again keeps the capacity and leaves the room
    // behind the text initialised.
    text_.resize(size + padding);
    text_.resize(size);
}

PaddedText::PaddedText(fs::MappedText mapped) : mapped_(std::move(mapped)) {}

Result<PaddedText> read_padded(const std::filesystem::path& path) {
    auto mapped = fs::map_text(path);
    if (!mapped) return std::unexpected(std::move(mapped.error()));
    return PaddedText(std::move(*mapped));
}

}  // namespace platform::json
