#pragma once
// Reading values and records from YAML nodes.
//
// A record type offers `DecodeStatus decode(const Node&, T&)`, found by ADL,
// written with a RecordReader:
//
//     DecodeStatus decode(const Node& node, Model& m) {
//         RecordReader r(node, "struct Model");
//         r.required("name", m.name);
//         r.optional("description", m.description);
//         return r.finish();
//     }
//
// Value kinds by type: std::string (any scalar's text), bool (plain true or
// false words), integers, std::optional<T> (none for an empty value or a
// plain null), std::vector<T> (a sequence; an empty value is an empty list),
// std::map<std::string, T>, OwnedNode (a copy of whatever is there) and
// records. Errors carry the position of the node they concern; reading stops
// at the first one, so a failed read leaves its target partly filled and the
// caller drops it.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/yaml/node.hpp"
#include "platform/yaml/owned.hpp"

namespace platform::yaml {

// How a type error names the node it met: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"yes\"", "sequence", "map".
std::string describe(const Node& node);
// An error at the node's position.
DecodeError error_at(const Node& node, std::string message);
// "invalid type: {describe(node)}, expected {expected}" at the node's position.
DecodeError type_error(const Node& node, std::string_view expected);

template <class T>
struct ValueDecoder;

// Reads the node into `out` by the rules of T's kind.
template <class T>
DecodeStatus decode_value(const Node& node, T& out) {
    return ValueDecoder<T>::read(node, out);
}

namespace detail {

template <class T>
concept AdlDecodable = requires(const Node& node, T& out) {
    { decode(node, out) } -> std::same_as<DecodeStatus>;
};

template <AdlDecodable T>
DecodeStatus adl_decode(const Node& node, T& out) {
    return decode(node, out);
}

struct PlainInteger {
    bool negative = false;
    std::uint64_t magnitude = 0;
    bool overflow = false;
};
// The value of a plain scalar written as a YAML 1.2 core integer.
std::optional<PlainInteger> plain_integer(const Node& node);
DecodeError integer_out_of_range(const Node& node, std::string_view expected);
std::string integer_name(bool is_signed, std::size_t bits);

}  // namespace detail

// Record types: their own decode, found by ADL.
template <class T>
requires detail::AdlDecodable<T>
struct ValueDecoder<T> {
    static DecodeStatus read(const Node& node, T& out) { return detail::adl_decode(node, out); }
};

template <>
struct ValueDecoder<std::string> {
    static DecodeStatus read(const Node& node, std::string& out);
};

template <>
struct ValueDecoder<bool> {
    static DecodeStatus read(const Node& node, bool& out);
};

template <>
struct ValueDecoder<OwnedNode> {
    static DecodeStatus read(const Node& node, OwnedNode& out) {
        out = OwnedNode::copy_of(node);
        return {};
    }
};

template <class T>
requires(std::integral<T> && !std::same_as<T, bool>) struct ValueDecoder<T> {
    static DecodeStatus read(const Node& node, T& out) {
        const std::string name = detail::integer_name(std::is_signed_v<T>, sizeof(T) * 8);
        const auto parsed = detail::plain_integer(node);
        if (!parsed) return std::unexpected(type_error(node, name));
        const std::uint64_t max = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
        if (parsed->overflow) return std::unexpected(detail::integer_out_of_range(node, name));
        if (!parsed->negative || parsed->magnitude == 0) {
            if (parsed->magnitude > max) return std::unexpected(detail::integer_out_of_range(node, name));
            out = static_cast<T>(parsed->magnitude);
            return {};
        }
        if (!std::is_signed_v<T> || parsed->magnitude > max + 1) {
            return std::unexpected(detail::integer_out_of_range(node, name));
        }
        // -magnitude computed without overflowing T at its minimum.
        out = static_cast<T>(-static_cast<T>(parsed->magnitude - 1) - 1);
        return {};
    }
};

template <class T>
struct ValueDecoder<std::optional<T>> {
    static DecodeStatus read(const Node& node, std::optional<T>& out) {
        if (node.is_null()) {
            out.reset();
            return {};
        }
        T value{};
        if (auto ok = decode_value(node, value); !ok) return ok;
        out = std::move(value);
        return {};
    }
};

template <class T>
struct ValueDecoder<std::vector<T>> {
    static DecodeStatus read(const Node& node, std::vector<T>& out) {
        out.clear();
        if (node.is_empty()) return {};
        if (!node.is_sequence()) return std::unexpected(type_error(node, "a sequence"));
        out.reserve(node.size());
        for (const Node* item : node.items()) {
            T value{};
            if (auto ok = decode_value(*item, value); !ok) return ok;
            out.push_back(std::move(value));
        }
        return {};
    }
};

template <class T>
struct ValueDecoder<std::map<std::string, T>> {
    static DecodeStatus read(const Node& node, std::map<std::string, T>& out) {
        out.clear();
        if (node.is_empty()) return {};
        if (!node.is_mapping()) return std::unexpected(type_error(node, "a map"));
        for (const Entry& e : node.entries()) {
            if (!e.key->is_scalar()) return std::unexpected(type_error(*e.key, "a string"));
            T value{};
            if (auto ok = decode_value(*e.value, value); !ok) return ok;
            const auto [where, inserted] = out.try_emplace(std::string(e.key->text()), std::move(value));
            if (!inserted)
                return std::unexpected(error_at(*e.key, "duplicate entry with key \"" + where->first + "\""));
        }
        return {};
    }
};

// Reads one record: fields are declared first, then finish() walks the
// mapping's keys in document order. Keys the record does not declare are
// skipped with their values; a declared key given twice, a missing required
// key and a value of the wrong kind are errors.
class RecordReader {
public:
    // `record` names the record in type errors ("struct Model"). Keys and the
    // record name must outlive finish().
    RecordReader(const Node& node, std::string_view record) : node_(node), record_(record) {}
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    class FieldRef {
    public:
        // A second key that fills the same field; giving both is a duplicate
        // named by the field's own key.
        FieldRef& also_named(std::string_view key) {
            reader_.field(index_).second_key = key;
            return *this;
        }

    private:
        friend class RecordReader;
        FieldRef(RecordReader& reader, std::size_t index) : reader_(reader), index_(index) {}
        RecordReader& reader_;
        std::size_t index_;
    };

    // A key that must be present.
    template <class T>
    FieldRef required(std::string_view key, T& out) {
        return add(key, true, &out, &read_into<T>, 0);
    }
    // A key that may be absent; `out` keeps its value then.
    template <class T>
    FieldRef optional(std::string_view key, T& out) {
        return add(key, false, &out, &read_into<T>, 0);
    }
    // Keys whose value a callback reads: DecodeStatus fn(const Node& value).
    template <class F>
    requires std::is_invocable_r_v<DecodeStatus, F&, const Node&> FieldRef required_with(std::string_view key, F fn) {
        callbacks_.emplace_back(std::move(fn));
        return add(key, true, nullptr, nullptr, callbacks_.size() - 1);
    }
    template <class F>
    requires std::is_invocable_r_v<DecodeStatus, F&, const Node&> FieldRef optional_with(std::string_view key, F fn) {
        callbacks_.emplace_back(std::move(fn));
        return add(key, false, nullptr, nullptr, callbacks_.size() - 1);
    }

    // Appends copies of the entries whose keys the record does not declare,
    // in document order, to `out`.
    void keep_unknown(std::vector<OwnedEntry>& out) { unknown_ = &out; }

    DecodeStatus finish();

private:
    using ReadFn = DecodeStatus (*)(const Node&, void*);
    struct Field {
        std::string_view key;
        std::string_view second_key;
        void* out;
        ReadFn read;  // null: callbacks_[callback]
        std::size_t callback;
        bool required;
        bool seen;
    };
    static constexpr std::size_t inline_fields = 12;

    template <class T>
    static DecodeStatus read_into(const Node& node, void* out) {
        return decode_value(node, *static_cast<T*>(out));
    }

    FieldRef add(std::string_view key, bool required, void* out, ReadFn read, std::size_t callback);
    Field& field(std::size_t i) { return i < inline_fields ? inline_[i] : more_[i - inline_fields]; }
    Field* find(std::string_view key);

    const Node& node_;
    std::string_view record_;
    std::array<Field, inline_fields> inline_;
    std::vector<Field> more_;
    std::size_t count_ = 0;
    std::vector<std::function<DecodeStatus(const Node&)>> callbacks_;
    std::vector<OwnedEntry>* unknown_ = nullptr;
};

// Parses text holding one YAML document and reads it as a T.
template <class T>
DecodeResult<T> decode_document(std::string_view text) {
    auto document = parse(text);
    if (!document) return std::unexpected(std::move(document.error()));
    T value{};
    if (auto ok = decode_value(document->root(), value); !ok) return std::unexpected(std::move(ok.error()));
    return value;
}

}  // namespace platform::yaml
