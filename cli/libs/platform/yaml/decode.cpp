/*
 * Holds the out-of-line parts of YAML decoding: naming a node in type errors, parsing plain
 * integers for the integer ValueDecoder template, the string and bool decoders, and RecordReader's
 * field table. A decode function first registers fields through add (via required, optional and
 * their callback forms), then calls finish. finish walks the mapping's entries, sends each known
 * key's value to that field's reader or callback, and afterwards checks that every required field
 * was seen.
 */
#include "platform/yaml/decode.hpp"

#include <fmt/format.h>

#include <charconv>

#include "platform/utf8.hpp"
#include "platform/yaml/scalar.hpp"

namespace platform::yaml {

std::string describe(const Node& node) {
    switch (node.kind()) {
        case NodeKind::sequence: return "sequence";
        case NodeKind::mapping: return "map";
        case NodeKind::scalar: break;
    }
    // Only plain scalars are resolved, so a quoted "true" is described as a string, not as a
    // boolean.
    if (!node.is_plain()) return "string " + quoted::quote(node.text());
    switch (resolve_plain(node.text())) {
        case PlainKind::null: return "null";
        case PlainKind::boolean: return fmt::format("boolean `{}`", node.text());
        case PlainKind::integer: return fmt::format("integer `{}`", node.text());
        case PlainKind::floating: return fmt::format("floating point `{}`", node.text());
        case PlainKind::string: break;
    }
    return "string " + quoted::quote(node.text());
}

DecodeError error_at(const Node& node, std::string message) {
    return DecodeError{std::move(message), node.line(), node.column()};
}

DecodeError type_error(const Node& node, std::string_view expected) {
    return error_at(node, fmt::format("invalid type: {}, expected {}", describe(node), expected));
}

namespace detail {

// A sign and a base prefix exclude each other here: the sign is stripped only for decimal text,
// and from_chars reads the unsigned magnitude. A value past uint64 sets overflow instead of
// failing, and the template then checks T's range. For example, "-128" gives negative with
// magnitude 128.
std::optional<PlainInteger> plain_integer(const Node& node) {
    if (!node.is_plain() || resolve_plain(node.text()) != PlainKind::integer) return std::nullopt;
    std::string_view digits = node.text();
    PlainInteger value;
    int base = 10;
    if (digits.starts_with("0x")) {
        base = 16;
        digits.remove_prefix(2);
    } else if (digits.starts_with("0o")) {
        base = 8;
        digits.remove_prefix(2);
    } else if (digits.front() == '-' || digits.front() == '+') {
        value.negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value.magnitude, base);
    value.overflow = result.ec == std::errc::result_out_of_range;
    return value;
}

DecodeError integer_out_of_range(const Node& node, std::string_view expected) {
    return error_at(node, fmt::format("invalid value: integer `{}`, expected {}", node.text(), expected));
}

// For example, a signed 32-bit type gives "i32".
std::string integer_name(bool is_signed, std::size_t bits) { return fmt::format("{}{}", is_signed ? 'i' : 'u', bits); }

}  // namespace detail

DecodeStatus ValueDecoder<std::string>::read(const Node& node, std::string& out) {
    if (!node.is_scalar()) return std::unexpected(type_error(node, "a string"));
    out.assign(node.text());
    return {};
}

DecodeStatus ValueDecoder<bool>::read(const Node& node, bool& out) {
    if (node.is_plain()) {
        const std::string_view t = node.text();
        // Only these three spellings of each word are accepted; "yes", "on" or a quoted "true" are
        // type errors.
        if (t == "true" || t == "True" || t == "TRUE") {
            out = true;
            return {};
        }
        if (t == "false" || t == "False" || t == "FALSE") {
            out = false;
            return {};
        }
    }
    return std::unexpected(type_error(node, "a boolean"));
}

RecordReader::FieldRef RecordReader::add(std::string_view key, bool required, void* out, ReadFn read,
                                         std::size_t callback) {
    const Field f{key, {}, out, read, callback, required, false};
    // The first twelve fields live in the inline array without allocating. FieldRef keeps an index
    // rather than a pointer, so it stays valid when more_ grows.
    if (count_ < inline_fields) {
        inline_[count_] = f;
    } else {
        more_.push_back(f);
    }
    return FieldRef(*this, count_++);
}

RecordReader::Field* RecordReader::find(std::string_view key) {
    for (std::size_t i = 0; i < count_; ++i) {
        Field& f = field(i);
        // An empty second_key means none, so it never matches an empty key.
        if (f.key == key || (!f.second_key.empty() && f.second_key == key)) return &f;
    }
    return nullptr;
}

DecodeStatus RecordReader::finish() {
    // An empty node reads as a mapping without keys.
    if (!node_.is_mapping() && !node_.is_empty()) return std::unexpected(type_error(node_, record_));
    for (const Entry& e : node_.entries()) {
        if (!e.key->is_scalar()) return std::unexpected(type_error(*e.key, "field identifier"));
        Field* f = find(e.key->text());
        if (f == nullptr) {
            if (unknown_ != nullptr)
                unknown_->push_back(OwnedEntry{OwnedNode::copy_of(*e.key), OwnedNode::copy_of(*e.value)});
            continue;
        }
        // Both keys of an also_named field share one seen flag, so giving both is reported here
        // under the field's own key.
        if (f->seen) return std::unexpected(error_at(*e.key, fmt::format("duplicate field `{}`", f->key)));
        f->seen = true;
        // A null read pointer marks a callback field, whose index selects from callbacks_.
        DecodeStatus ok = f->read != nullptr ? f->read(*e.value, f->out) : callbacks_[f->callback](*e.value);
        if (!ok) return ok;
    }
    // Missing fields are checked only after all entries are read, and they are reported at the
    // record node's position.
    for (std::size_t i = 0; i < count_; ++i) {
        const Field& f = field(i);
        if (f.required && !f.seen) return std::unexpected(error_at(node_, fmt::format("missing field `{}`", f.key)));
    }
    return {};
}

}  // namespace platform::yaml
