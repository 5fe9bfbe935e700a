/*
 * Reads JSON values for typed decoding through a Cursor that stands on one value of a simdjson
 * on-demand parse, with a shared Document holding the text, error locations and string mode. A
 * Node resolves a cursor either to a value inside a container or to a scalar root and answers the
 * same questions for both. Scalar readers first try direct scans of the raw token (plain strings,
 * keys, unsigned integers) and fall back to the parser, whose failures become errors located at
 * the token's start. Containers are walked between the Document's enter and leave, handing child
 * cursors to callbacks.
 */
#include "platform/json/cursor.hpp"
#include "platform/json/decode.hpp"

#include "platform/json/document.hpp"
#include "platform/json/syntax.hpp"

#include <fmt/format.h>
#include <charconv>
#include <optional>

namespace platform::json {
namespace {

using detail::Document;
namespace od = detail::od;
using nlohmann::ordered_json;

// The value under a cursor: a value inside a container or, at a scalar root,
// the document itself. Both answer the same scalar questions.
struct Node {
    // value is null only for a scalar root; root is then set to the document, otherwise it stays
    // null, so exactly one of the two is set.
    explicit Node(const Cursor& cursor)
        : document(Document::of(cursor)),
          value(Document::value_of(cursor)),
          root(value == nullptr ? &Document::root_of(cursor) : nullptr) {}

    template <class F>
    auto with(F&& f) {
        return value != nullptr ? f(*value) : f(*root);
    }

    std::string_view token() {
        if (value != nullptr) return value->raw_json_token();
        std::string_view token;
        // A failure to read the root token gives an empty view rather than an error.
        if (root->raw_json_token().get(token)) return {};
        return token;
    }
    const char* start() { return token().data(); }

    simdjson::simdjson_result<bool> is_null() {
        if (value != nullptr) return value->is_null();
        // simdjson 3.0 misreads a root null followed by white space; a root
        // scalar has passed the syntax check, so its first letter tells.
        return token().starts_with('n');
    }

    std::unexpected<DecodeError> fail(std::string message) {
        return std::unexpected(document.error(start(), std::move(message)));
    }
    std::unexpected<DecodeError> syntax(simdjson::error_code code) {
        return std::unexpected(document.syntax_error(code, start()));
    }

    Document& document;
    od::value* value;
    od::document* root;
};

// The body of the string token (from its opening quote to the next structural
// character, so white space may follow the closing quote) when it holds no
// escapes; otherwise none, and the parser unescapes it. The token's end is
// known, so a plain string costs one scan for a backslash.
std::optional<std::string_view> plain_string_token(std::string_view token) {
    std::size_t end = token.size();
    while (end > 1 && is_json_whitespace(token[end - 1])) --end;
    // Fewer than two characters, or no quote at the end, means this is not a complete string
    // token.
    if (end < 2 || token[end - 1] != '"') return std::nullopt;
    const std::string_view body = token.substr(1, end - 2);
    if (body.find('\\') != std::string_view::npos) return std::nullopt;
    return body;
}

// The body of a key that starts at `body` (just after its opening quote) and
// whose value starts at `value`, when it holds no escapes; otherwise none. The
// key's closing quote is found going back from its value over the colon.
std::optional<std::string_view> plain_key(const char* body, const char* value) {
    const char* end = value;
    while (end > body && is_json_whitespace(end[-1])) --end;
    if (end == body || end[-1] != ':') return std::nullopt;
    --end;
    while (end > body && is_json_whitespace(end[-1])) --end;
    if (end == body || end[-1] != '"') return std::nullopt;
    const std::string_view key(body, static_cast<std::size_t>(end - 1 - body));
    if (key.find('\\') != std::string_view::npos) return std::nullopt;
    return key;
}

// An unsigned integer written as plain digits, read straight from its token;
// none for anything else (signs, fractions, exponents, leading zeros, values
// over 19 digits), which the general path reads and reports.
std::optional<std::uint64_t> plain_unsigned(std::string_view token) {
    std::size_t i = 0;
    std::uint64_t value = 0;
    // Nineteen digits always fit 64 bits, so the sum cannot overflow; a twentieth digit stops the
    // loop and is then rejected below as a non-blank.
    while (i < token.size() && i < 19 && token[i] >= '0' && token[i] <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(token[i] - '0');
        ++i;
    }
    // No digits, or a leading zero on a longer number: 0 passes, while 01 and -1 do not.
    if (i == 0 || (i > 1 && token[0] == '0')) return std::nullopt;
    // Anything but white space after the digits, such as .5 in 12.5, sends the value to the
    // general path.
    for (std::size_t k = i; k < token.size(); ++k) {
        if (!is_json_whitespace(token[k])) return std::nullopt;
    }
    return value;
}

bool is_integer_token(std::string_view token) { return token.find_first_of(".eE") == std::string_view::npos; }

// The number under the cursor as written, checked against JSON's grammar.
DecodeResult<std::string_view> number_token(Node& node) {
    const std::string_view token = node.token();
    // number_length measures the leading number by JSON's grammar; zero means the token does not
    // start with one, and anything but white space after it makes the whole token invalid.
    const std::size_t length = number_length(token);
    if (length == 0) return node.syntax(simdjson::NUMBER_ERROR);
    for (const char c : token.substr(length)) {
        if (!is_json_whitespace(c)) return node.syntax(simdjson::NUMBER_ERROR);
    }
    return token.substr(0, length);
}

DecodeResult<od::json_type> type_of(Node& node) {
    od::json_type type;
    if (auto code = node.with([](auto& v) { return v.type(); }).get(type)) return node.syntax(code);
    return type;
}

// A value that starts like null must be exactly null.
DecodeStatus check_null(Node& node) {
    bool null = false;
    // Fails with the parser's own code when it cannot tell, and with N_ATOM_ERROR when the token
    // was typed null but is not the literal.
    if (auto code = node.is_null().get(null)) return node.syntax(code);
    if (!null) return node.syntax(simdjson::N_ATOM_ERROR);
    return {};
}

// What the value is, as type errors name it.
DecodeResult<std::string> describe(Node& node) {
    const auto type = type_of(node);
    if (!type) return std::unexpected(type.error());
    // Example: 42 gives "integer `42`", 1.5 gives "floating point `1.5`" and true gives "boolean
    // `true`"; a malformed scalar gives its syntax error instead of a description.
    switch (*type) {
        case od::json_type::object: return "map";
        case od::json_type::array: return "sequence";
        case od::json_type::null: {
            if (auto status = check_null(node); !status) return std::unexpected(status.error());
            return "null";
        }
        case od::json_type::boolean: {
            bool value = false;
            if (auto code = node.with([](auto& v) { return v.get_bool(); }).get(value)) return node.syntax(code);
            return value ? "boolean `true`" : "boolean `false`";
        }
        case od::json_type::string: {
            std::string_view text;
            if (auto code = node.with([](auto& v) { return v.get_string(); }).get(text)) return node.syntax(code);
            return "string " + platform::json::quoted(text);
        }
        case od::json_type::number: {
            const auto token = number_token(node);
            if (!token) return std::unexpected(token.error());
            return fmt::format("{} `{}`", is_integer_token(*token) ? "integer" : "floating point", *token);
        }
    }
    return "unknown value";
}

DecodeStatus build_value(Node& node, ordered_json& out);

DecodeStatus build_container(Node& node, od::json_type type, ordered_json& out) {
    Document& document = node.document;
    // where is the container's opening bracket; errors met while stepping through its members are
    // reported there.
    const char* where = node.start();
    // enter may refuse the container, and its status is then returned unchanged before anything is
    // parsed.
    if (auto status = document.enter(where); !status) return status;
    if (type == od::json_type::array) {
        out = ordered_json::array();
        od::array array;
        if (auto code = node.value->get_array().get(array)) return node.syntax(code);
        for (auto element : array) {
            od::value value;
            if (auto code = std::move(element).get(value)) return std::unexpected(document.syntax_error(code, where));
            const Cursor cursor = Document::cursor(document, value);
            Node child(cursor);
            // The element is built in place in the slot just appended, so its subtree is never
            // copied.
            out.push_back(nullptr);
            if (auto status = build_value(child, out.back()); !status) return status;
        }
        document.leave(array);
    } else {
        out = ordered_json::object();
        od::object object;
        if (auto code = node.value->get_object().get(object)) return node.syntax(code);
        for (auto member : object) {
            od::field field;
            if (auto code = std::move(member).get(field)) return std::unexpected(document.syntax_error(code, where));
            std::string_view key;
            if (auto code = field.unescaped_key().get(key)) return std::unexpected(document.syntax_error(code, where));
            const Cursor cursor = Document::cursor(document, field.value());
            Node child(cursor);
            ordered_json value;
            if (auto status = build_value(child, value); !status) return status;
            // A repeated key keeps its first place and takes the last value.
            out[std::string(key)] = std::move(value);
        }
        document.leave(object);
    }
    return {};
}

DecodeStatus build_number(Node& node, ordered_json& out) {
    const auto token = number_token(node);
    if (!token) return std::unexpected(token.error());
    // Integers stay integers while they fit 64 bits; anything else is a double.
    if (is_integer_token(*token)) {
        const char* first = token->data();
        const char* last = first + token->size();
        if ((*token)[0] == '-') {
            std::int64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc{}) {
                out = value;
                return {};
            }
        } else {
            std::uint64_t value = 0;
            if (std::from_chars(first, last, value).ec == std::errc{}) {
                out = value;
                return {};
            }
        }
    }
    double value = 0;
    // The token has already passed the grammar check, so a failure here is reported as a range
    // error.
    if (node.with([](auto& v) { return v.get_double(); }).get(value)) return node.fail("number out of range");
    out = value;
    return {};
}

DecodeStatus build_value(Node& node, ordered_json& out) {
    const auto type = type_of(node);
    if (!type) return std::unexpected(type.error());
    switch (*type) {
        case od::json_type::object:
        case od::json_type::array: return build_container(node, *type, out);
        case od::json_type::number: return build_number(node, out);
        // out is set before the check, so a misspelled null still leaves a null in out alongside
        // the returned error.
        case od::json_type::null: out = nullptr; return check_null(node);
        case od::json_type::boolean: {
            bool value = false;
            if (auto code = node.with([](auto& v) { return v.get_bool(); }).get(value)) return node.syntax(code);
            out = value;
            return {};
        }
        case od::json_type::string: {
            std::string_view text;
            if (auto code = node.with([](auto& v) { return v.get_string(); }).get(text)) return node.syntax(code);
            out = std::string(text);
            return {};
        }
    }
    return {};
}

}  // namespace

Cursor::Kind Cursor::kind() {
    Node node(*this);
    // The token's first character decides; anything unmatched is taken as a number, and the number
    // readers check it against the grammar later.
    switch (*node.start()) {
        case '{': return Kind::object;
        case '[': return Kind::array;
        case '"': return Kind::string;
        case 't':
        case 'f': return Kind::boolean;
        case 'n': return Kind::null;
        default: return Kind::number;
    }
}

DecodeError Cursor::error(std::string message) {
    Node node(*this);
    return document_->error(node.start(), std::move(message));
}

DecodeError Cursor::type_error(std::string_view expected) {
    Node node(*this);
    // The location is taken first; if describing the value runs into a syntax error, that error is
    // returned in place of the type error.
    const char* where = node.start();
    const auto met = describe(node);
    if (!met) return met.error();
    // Example: a string reader meeting 42 reports "invalid type: integer `42`, expected a string".
    return document_->error(where, fmt::format("invalid type: {}, expected {}", *met, expected));
}

DecodeStatus Cursor::read_string_view(std::string_view& out, bool& in_text) {
    Node node(*this);
    const std::string_view token = node.token();
    if (!token.empty() && token.front() == '"') {
        // A plain string comes back as a view into the document text with in_text set; an escaped
        // one is unescaped by the parser, and its view lies outside the text.
        if (const auto plain = plain_string_token(token)) {
            // Left unconsumed: the enclosing container passes over it.
            out = *plain;
            in_text = true;
            return {};
        }
    }
    if (auto code = node.with([](auto& v) { return v.get_string(); }).get(out)) {
        // A value of another type becomes a type error naming what was found; any other code is a
        // syntax error.
        if (code == simdjson::INCORRECT_TYPE) return std::unexpected(type_error("a string"));
        return node.syntax(code);
    }
    in_text = false;
    return {};
}

DecodeStatus Cursor::read_string(std::string& out) {
    std::string_view text;
    bool in_text = false;
    if (auto status = read_string_view(text, in_text); !status) return status;
    out.assign(text);
    return {};
}

DecodeStatus Cursor::read_string(Text& out) {
    std::string_view text;
    bool in_text = false;
    if (auto status = read_string_view(text, in_text); !status) return status;
    // text_of is told whether the view lies in the document text, so it can tell a span of the
    // text from bytes the parser unescaped.
    out = document_->text_of(text, in_text);
    return {};
}

Text Cursor::keep_key(std::string_view key) const {
    // A key without escapes is read where it lies in the text.
    const std::string_view text = document_->text();
    // The test is by address: keys from plain_key point into the text, while unescaped keys do
    // not.
    const bool in_text = key.data() >= text.data() && key.data() + key.size() <= text.data() + text.size();
    return document_->text_of(key, in_text);
}

const HeldText* Cursor::held_text() const {
    return document_->strings == detail::Document::Strings::copied ? nullptr : document_->held;
}

DecodeResult<std::string_view> Cursor::read_checked(ElementFn check) {
    Node node(*this);
    // rest runs from the value's first character to the end of the document text, and the returned
    // slice is cut from its front.
    const std::string_view rest = document_->text().substr(static_cast<std::size_t>(node.start() - document_->base));
    const auto strings = document_->strings;
    // While check runs, strings is set to unkept and last_end is cleared, so an end noted before
    // this read cannot be taken. strings is restored before the status is inspected, so a failing
    // check also leaves the mode as it was.
    document_->strings = detail::Document::Strings::unkept;
    document_->last_end = nullptr;
    auto status = check(*this);
    document_->strings = strings;
    if (!status) return std::unexpected(std::move(status.error()));
    // The value passed the check. A container read to its end was noted
    // last; else counting its brackets finds its end.
    std::size_t length = 0;
    if (rest.starts_with('{') || rest.starts_with('[')) {
        const char* end = document_->last_end;
        // A noted end is used only when it lies inside rest and past its first character;
        // otherwise container_length counts brackets over rest.
        const bool noted = end != nullptr && end > rest.data() && end <= rest.data() + rest.size();
        length = noted ? static_cast<std::size_t>(end - rest.data()) : container_length(rest);
        while (length > 0 && is_json_whitespace(rest[length - 1])) --length;
    } else if (rest.starts_with('"')) {
        length = string_length(rest);
    } else {
        // The token of any other scalar may carry trailing white space, which is trimmed. Example:
        // 12 followed by a blank gives the slice 12.
        length = node.token().size();
        while (length > 0 && is_json_whitespace(rest[length - 1])) --length;
    }
    return rest.substr(0, length);
}

DecodeStatus Cursor::read_bool(bool& out) {
    Node node(*this);
    if (auto code = node.with([](auto& v) { return v.get_bool(); }).get(out)) {
        if (code == simdjson::INCORRECT_TYPE) return std::unexpected(type_error("a boolean"));
        return node.syntax(code);
    }
    return {};
}

DecodeStatus Cursor::read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected) {
    Node node(*this);
    // The fast path takes plain digits within max. A plain value over max, like everything else,
    // goes through the checks below so that it gets the proper message.
    if (const auto plain = plain_unsigned(node.token()); plain && *plain <= max) {
        out = *plain;
        return {};
    }
    const auto type = type_of(node);
    if (!type) return std::unexpected(type.error());
    if (*type != od::json_type::number) return std::unexpected(type_error(expected));
    const auto token = number_token(node);
    if (!token) return std::unexpected(token.error());
    if (!is_integer_token(*token)) {
        return node.fail(fmt::format("invalid type: floating point `{}`, expected {}", *token, expected));
    }
    const bool negative = (*token)[0] == '-';
    // The sign is removed because from_chars into an unsigned type does not accept one. Example
    // with max 255: 300 and -5 give invalid value, -0 gives 0, and 1e3 gives invalid type floating
    // point.
    const std::string_view digits = negative ? token->substr(1) : *token;
    std::uint64_t value = 0;
    // A number with more digits than 64 bits can hold leaves a nonzero ec and gets the same
    // invalid value message.
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // -0 is zero, which is in range.
    if (parsed.ec != std::errc{} || (negative && value != 0) || value > max) {
        return node.fail(fmt::format("invalid value: integer `{}`, expected {}", *token, expected));
    }
    out = value;
    return {};
}

DecodeStatus Cursor::read_signed(std::int64_t& out, std::int64_t min, std::int64_t max, std::string_view expected) {
    Node node(*this);
    const auto type = type_of(node);
    if (!type) return std::unexpected(type.error());
    if (*type != od::json_type::number) return std::unexpected(type_error(expected));
    const auto token = number_token(node);
    if (!token) return std::unexpected(token.error());
    if (!is_integer_token(*token)) {
        return node.fail(fmt::format("invalid type: floating point `{}`, expected {}", *token, expected));
    }
    std::int64_t value = 0;
    // Here from_chars reads the minus sign itself; overflow past 64 bits and values outside min to
    // max share one message.
    const auto parsed = std::from_chars(token->data(), token->data() + token->size(), value);
    if (parsed.ec != std::errc{} || value < min || value > max) {
        return node.fail(fmt::format("invalid value: integer `{}`, expected {}", *token, expected));
    }
    out = value;
    return {};
}

DecodeStatus Cursor::read_double(double& out) {
    Node node(*this);
    const auto type = type_of(node);
    if (!type) return std::unexpected(type.error());
    if (*type != od::json_type::number) return std::unexpected(type_error("f64"));
    // The grammar check runs first, so a malformed number is reported as a syntax error and never
    // reaches get_double; the token is not used otherwise.
    const auto token = number_token(node);
    if (!token) return std::unexpected(token.error());
    if (node.with([](auto& v) { return v.get_double(); }).get(out)) return node.fail("number out of range");
    return {};
}

DecodeStatus Cursor::read_value(Value& out) {
    Node node(*this);
    ordered_json tree;
    if (auto status = build_value(node, tree); !status) return status;
    // The whole value is first copied into an ordered tree, which keeps member order, and is then
    // converted.
    out = detail::ValueAccess::from_tree(tree);
    return {};
}

bool Cursor::read_null() {
    Node node(*this);
    // Never reports an error: a token not starting with n, or one the parser rejects, both give
    // false.
    if (*node.start() != 'n') return false;
    bool null = false;
    if (node.is_null().get(null)) return false;
    return null;
}

DecodeStatus Cursor::read_array(std::string_view expected, ElementFn each) {
    Node node(*this);
    const char* where = node.start();
    // A scalar root has no value and cannot be an array, so it gets a type error, as does any
    // token that does not open with [.
    if (node.value == nullptr || *where != '[') return std::unexpected(type_error(expected));
    if (auto status = document_->enter(where); !status) return status;
    od::array array;
    if (auto code = node.value->get_array().get(array)) return node.syntax(code);
    for (auto element : array) {
        od::value value;
        if (auto code = std::move(element).get(value)) return std::unexpected(document_->syntax_error(code, where));
        // The first callback that fails ends the walk, and its status is returned as is.
        if (auto status = each(Document::cursor(*document_, value)); !status) return status;
    }
    document_->leave(array);
    return {};
}

DecodeStatus Cursor::read_object(std::string_view expected, EntryFn each) {
    Node node(*this);
    const char* where = node.start();
    if (node.value == nullptr || *where != '{') return std::unexpected(type_error(expected));
    if (auto status = document_->enter(where); !status) return status;
    od::object object;
    if (auto code = node.value->get_object().get(object)) return node.syntax(code);
    for (auto member : object) {
        od::field field;
        if (auto code = std::move(member).get(field)) return std::unexpected(document_->syntax_error(code, where));
        std::string_view key;
        // A key without escapes is taken from the text between its opening quote and its value;
        // any other key is unescaped by the parser. A repeated key calls each once per occurrence.
        if (const auto plain = plain_key(field.key().raw(), detail::start_of(field.value()))) {
            key = *plain;
        } else if (auto code = field.unescaped_key().get(key)) {
            return std::unexpected(document_->syntax_error(code, where));
        }
        if (auto status = each(key, Document::cursor(*document_, field.value())); !status) return status;
    }
    document_->leave(object);
    return {};
}

}  // namespace platform::json

namespace platform::json {

// Each overload forwards to the Cursor read that matches the type of out.
DecodeStatus decode_value(Cursor cursor, std::string& out) { return cursor.read_string(out); }
DecodeStatus decode_value(Cursor cursor, Text& out) { return cursor.read_string(out); }
DecodeStatus decode_value(Cursor cursor, bool& out) { return cursor.read_bool(out); }
DecodeStatus decode_value(Cursor cursor, double& out) { return cursor.read_double(out); }
DecodeStatus decode_value(Cursor cursor, Value& out) { return cursor.read_value(out); }

}  // namespace platform::json
