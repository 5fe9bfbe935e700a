#pragma once
// The parser side of the JSON decoder: simdjson's On-Demand front end under a
// Cursor. Shared by the JSON layer's own sources only.

#include <simdjson.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/json/cursor.hpp"
#include "platform/json/decode_error.hpp"
#include "platform/json/document_text.hpp"
#include "platform/json/value.hpp"

namespace platform::json::detail {

namespace od = simdjson::ondemand;

// One document being decoded: its text (inside simdjson's padded copy) and how
// deep the decoder is in containers that it reads.
struct Document {
    const char* base;
    std::size_t size;
    int depth = 0;
    // What becomes of the strings read as Text.
    enum class Strings {
        copied,             // each owns a copy: the text is not held
        borrowed,           // they borrow from the held text, unescaped ones from copies kept with it
        borrowed_or_owned,  // they borrow from the held text, unescaped ones own a copy
        unkept,             // they are checked, not kept
    };
    const HeldText* held = nullptr;
    Strings strings = Strings::copied;

    // The Text of a string read from the document, by the policy above: its
    // characters lie in the document's text (`in_text`) or in the parser's
    // buffer, which the next read reuses.
    Text text_of(std::string_view text, bool in_text) const;

    std::string_view text() const { return {base, size}; }

    static Cursor cursor(Document& document, od::value& value) { return Cursor(&document, &value, false); }
    static Cursor root_scalar_cursor(Document& document, od::document& root) { return Cursor(&document, &root, true); }
    static Document& of(const Cursor& cursor) { return *cursor.document_; }
    // The cursor's value, or null at a scalar root.
    static od::value* value_of(const Cursor& cursor) {
        return cursor.root_scalar_ ? nullptr : static_cast<od::value*>(cursor.value_);
    }
    static od::document& root_of(const Cursor& cursor) { return *static_cast<od::document*>(cursor.value_); }

    // An error positioned at `where` (a pointer into the text, or null for its start).
    DecodeError error(const char* where, std::string message) const;
    // An error reported by the parser. The parser does not say where, so the
    // text is checked for the first syntax error; when there is none, the
    // parser's own message stands at `where`.
    DecodeError syntax_error(simdjson::error_code code, const char* where) const;

    // Enters an array or object that is read; fails beyond the nesting limit.
    DecodeStatus enter(const char* where);
    // Leaves an array or object read to its end, noting where it ends.
    template <class Container>
    void leave(Container& container) {
        --depth;
        std::string_view raw;
        last_end = container.raw_json().get(raw) == simdjson::SUCCESS ? raw.data() + raw.size() : nullptr;
    }
    // Just past the array or object left last (white space after it
    // included), or null when unknown.
    const char* last_end = nullptr;

    // Passes over a value that no one reads, checking its syntax (the parser
    // only counts brackets when it skips).
    DecodeStatus skip(od::value& value);
};

// Parses the document's text, followed by PaddedText::padding readable bytes,
// and hands its root value to `decode`; then only white space may follow.
DecodeStatus decode_text(Document& document, od::parser& parser, FunctionRef<DecodeStatus(Cursor)> decode);

// Where a value starts in the text.
inline const char* start_of(od::value& value) { return value.raw_json_token().data(); }

// Building a Value from a tree; for the JSON layer's own sources only.
struct ValueAccess {
    // The value of a tree, in the compact form nlohmann's dump writes.
    static Value from_tree(const nlohmann::ordered_json& tree) {
        return Value(tree.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    }
};

}  // namespace platform::json::detail
