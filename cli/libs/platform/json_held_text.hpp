#pragma once
// The text of a JSON document that the records decoded from it borrow their
// strings from (platform::Text), so that a document of hundreds of megabytes
// is not copied string by string into its records: plain strings borrow from
// the text itself, strings that had to be unescaped from copies kept here.
// The owner of the records keeps a share of it for as long as they live.

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <string_view>

#include "platform/json_padded_text.hpp"

namespace platform::json {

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
