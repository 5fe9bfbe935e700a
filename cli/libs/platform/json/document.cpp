/*
 * Runs a decoder over JSON text parsed with simdjson On-Demand. Each root entry point sets up a
 * Document, choosing where its text lies and what becomes of the strings read as Text. Each then
 * reaches decode_text, which parses the text, hands the root to the decoder through a Cursor, and
 * then rejects anything after the root. Document tracks how deeply containers are nested through
 * enter and leave. It places errors by searching the text for its first syntax error, because
 * parser codes carry no position.
 */
#include "platform/json/document.hpp"

#include "platform/json/decode.hpp"
#include "platform/json/syntax.hpp"

namespace platform::json::detail {

DecodeError Document::error(const char* where, std::string message) const {
    // A null position puts the error at the start of the text.
    const std::size_t offset = where == nullptr ? 0 : static_cast<std::size_t>(where - base);
    return error_at(text(), offset, std::move(message));
}

DecodeError Document::syntax_error(simdjson::error_code code, const char* where) const {
    // A position found by the syntax search is preferred; the parser's message at `where` is used
    // only when the search finds nothing.
    if (auto found = find_syntax_error(text())) return error_at(text(), found->offset, std::move(found->message));
    return error(where, simdjson::error_message(code));
}

Text Document::text_of(std::string_view text, bool in_text) const {
    // Under borrowed, strings that lie outside the text are copied into the held text's kept
    // copies, so they live as long as it. Under borrowed_or_owned, such strings own their copy
    // instead. Under unkept, the result is an empty Text.
    switch (strings) {
        case Strings::copied: return Text(text);
        case Strings::borrowed: return Text::borrowed(in_text ? text : held->keep(text));
        case Strings::borrowed_or_owned: return in_text ? Text::borrowed(text) : Text(text);
        case Strings::unkept: return Text();
    }
    // Reached only for a value outside the enumerators above; it copies.
    return Text(text);
}

DecodeStatus Document::enter(const char* where) {
    // The check comes before the increment, so no more than max_nesting containers are ever open
    // at once.
    if (depth >= max_nesting) return std::unexpected(error(where, recursion_limit_message));
    ++depth;
    return {};
}

DecodeStatus Document::skip(od::value& value) {
    const char* where = start_of(value);
    od::json_type type;
    if (auto code = value.type().get(type)) return std::unexpected(syntax_error(code, where));
    std::string_view raw;
    simdjson::error_code code = simdjson::SUCCESS;
    if (type == od::json_type::object) {
        od::object object;
        code = value.get_object().get(object);
        if (!code) code = object.raw_json().get(raw);
    } else if (type == od::json_type::array) {
        od::array array;
        code = value.get_array().get(array);
        if (!code) code = array.raw_json().get(raw);
    } else {
        raw = value.raw_json_token();
    }
    // The value alone may end where its context would say more ("tru" before
    // a "}"), so a broken value is reported from the whole text.
    if (code || find_syntax_error(raw)) return std::unexpected(syntax_error(code ? code : simdjson::TAPE_ERROR, where));
    return {};
}

DecodeStatus decode_text(Document& document, od::parser& parser, FunctionRef<DecodeStatus(Cursor)> decode) {
    const std::string_view text = document.text();
    od::document root;
    // The capacity given to the parser includes the padding, which every caller must provide
    // readable after the text.
    if (auto code = parser.iterate(text.data(), text.size(), text.size() + PaddedText::padding).get(root)) {
        return std::unexpected(document.syntax_error(code, nullptr));
    }
    bool scalar = false;
    if (auto code = root.is_scalar().get(scalar)) return std::unexpected(document.syntax_error(code, nullptr));
    // A scalar root has no od::value, so the decoder gets a cursor on the document itself.
    if (scalar) {
        // A lone scalar is checked whole up front: the parser leaves it to us
        // to find anything after it.
        if (auto found = find_syntax_error(text)) {
            return std::unexpected(error_at(text, found->offset, std::move(found->message)));
        }
        return decode(Document::root_scalar_cursor(document, root));
    }
    od::value value;
    if (auto code = root.get_value().get(value)) return std::unexpected(document.syntax_error(code, nullptr));
    // The decoder's error comes first; trailing content is looked for only after the root value
    // has been read in full.
    if (auto status = decode(Document::cursor(document, value)); !status) return status;
    const char* rest = nullptr;
    // A location is found only when something is left after the root value, which is then reported
    // as trailing content.
    if (root.current_location().get(rest) == simdjson::SUCCESS) {
        return std::unexpected(document.syntax_error(simdjson::TRAILING_CONTENT, rest));
    }
    return {};
}

DecodeStatus decode_root(std::string_view text, FunctionRef<DecodeStatus(Cursor)> decode) {
    // The padded copy supplies the room that the parser reads past the end. The view keeps the
    // text's own size, and the copy lives until decoding returns.
    const simdjson::padded_string padded(text);
    return decode_padded_root(std::string_view(padded.data(), text.size()), decode);
}

DecodeStatus decode_padded_root(std::string_view text, FunctionRef<DecodeStatus(Cursor)> decode) {
    // Strings default to copied, since plain or padded text is not held.
    Document document{text.data(), text.size()};
    od::parser parser;
    return decode_text(document, parser, decode);
}

DecodeStatus decode_held_root(HeldText& text, FunctionRef<DecodeStatus(Cursor)> decode) {
    Document document{text.view().data(), text.view().size()};
    document.held = &text;
    document.strings = Document::Strings::borrowed;
    od::parser parser;
    return decode_text(document, parser, decode);
}

DecodeStatus decode_checked_root(std::string_view value, const HeldText& text,
                                 FunctionRef<DecodeStatus(Cursor)> decode) {
    Document document{value.data(), value.size()};
    document.held = &text;
    // Strings that lie outside the value's text own a copy rather than adding to the held text's
    // kept copies.
    document.strings = Document::Strings::borrowed_or_owned;
    // Values are decoded again one after another: one parser, its buffers reused.
    // NOLINTNEXTLINE(misc-use-internal-linkage): a local, which the check takes for a global
    thread_local od::parser parser;
    return decode_text(document, parser, decode);
}

}  // namespace platform::json::detail

namespace platform::json {

// One reader for every JSON text: the same syntax errors, positions and
// nesting limit as any-values met inside documents.
DecodeResult<Value> Value::parse(std::string_view text) { return decode_document<Value>(text); }

}  // namespace platform::json
