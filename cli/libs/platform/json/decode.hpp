#pragma once
// Decoding JSON into typed values. Each kind of value is read by one
// `decode_value` overload: strings, booleans, integers (range-checked), doubles,
// any-values (`Value`), strings that may borrow (`Text`), `std::optional` (absent or null gives none), vectors,
// maps with string keys (a repeated key keeps its last value) and records,
// which are types with an ADL `decode(Cursor, T&)` built on RecordReader.
//
//   DecodeResult<Catalog> catalog = decode_document<Catalog>(text);

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "platform/json/cursor.hpp"
#include "platform/json/decode_error.hpp"
#include "platform/json/document_text.hpp"
#include "platform/json/value.hpp"

#include "platform/error.hpp"

namespace platform::json {

DecodeStatus decode_value(Cursor cursor, std::string& out);
DecodeStatus decode_value(Cursor cursor, Text& out);
DecodeStatus decode_value(Cursor cursor, bool& out);
DecodeStatus decode_value(Cursor cursor, double& out);
DecodeStatus decode_value(Cursor cursor, Value& out);

namespace detail {
// How type errors name an integer type: "u32", "i64", ...
template <std::integral T>
constexpr std::string_view integer_name() {
    constexpr bool is_signed = std::is_signed_v<T>;
    switch (sizeof(T)) {
        case 1: return is_signed ? "i8" : "u8";
        case 2: return is_signed ? "i16" : "u16";
        case 4: return is_signed ? "i32" : "u32";
        default: return is_signed ? "i64" : "u64";
    }
}
}  // namespace detail

template <std::integral T>
requires(!std::same_as<T, bool> && sizeof(T) <= 8) DecodeStatus decode_value(Cursor cursor, T& out) {
    if constexpr (std::is_signed_v<T>) {
        std::int64_t value = 0;
        auto status = cursor.read_signed(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                                         detail::integer_name<T>());
        if (status) out = static_cast<T>(value);
        return status;
    } else {
        std::uint64_t value = 0;
        auto status = cursor.read_unsigned(value, std::numeric_limits<T>::max(), detail::integer_name<T>());
        if (status) out = static_cast<T>(value);
        return status;
    }
}

// Records: types with `DecodeStatus decode(Cursor, T&)` found by ADL.
template <class T>
concept Record = requires(Cursor cursor, T& out) {
    { decode(cursor, out) } -> std::same_as<DecodeStatus>;
};

template <Record T>
DecodeStatus decode_value(Cursor cursor, T& out) {
    return decode(cursor, out);
}

template <class T>
DecodeStatus decode_value(Cursor cursor, std::optional<T>& out) {
    if (cursor.read_null()) {
        out.reset();
        return {};
    }
    return decode_value(cursor, out.emplace());
}

template <class T, class Allocator>
DecodeStatus decode_value(Cursor cursor, std::vector<T, Allocator>& out) {
    out.clear();
    return cursor.read_array("a sequence",
                             [&out](Cursor element) { return decode_value(element, out.emplace_back()); });
}

namespace detail {
template <class Map>
DecodeStatus decode_map_entry(Map& out, std::string_view key, Cursor value) {
    auto [entry, inserted] = out.try_emplace(std::string(key));
    // A repeated key: the last value wins.
    if (!inserted) entry->second = typename Map::mapped_type{};
    return decode_value(value, entry->second);
}

template <class Map>
DecodeStatus decode_map(Cursor cursor, Map& out) {
    out.clear();
    return cursor.read_object("a map",
                              [&out](std::string_view key, Cursor value) { return decode_map_entry(out, key, value); });
}
}  // namespace detail

template <class T, class Compare, class Allocator>
DecodeStatus decode_value(Cursor cursor, std::map<std::string, T, Compare, Allocator>& out) {
    return detail::decode_map(cursor, out);
}

template <class T, class Hash, class Equal, class Allocator>
DecodeStatus decode_value(Cursor cursor, std::unordered_map<std::string, T, Hash, Equal, Allocator>& out) {
    return detail::decode_map(cursor, out);
}

// Parses `text` as one JSON document and decodes it; only white space may
// follow the document. The first error met ends decoding.
template <class T>
DecodeResult<T> decode_document(std::string_view text) {
    T out{};
    auto status = detail::decode_root(text, [&out](Cursor root) { return decode_value(root, out); });
    if (!status) return std::unexpected(std::move(status.error()));
    return out;
}

// The same, parsing the text where it lies instead of in a padded copy.
template <class T>
DecodeResult<T> decode_document(const PaddedText& text) {
    T out{};
    auto status = detail::decode_padded_root(text.view(), [&out](Cursor root) { return decode_value(root, out); });
    if (!status) return std::unexpected(std::move(status.error()));
    return out;
}

// The same for held text: strings decoded as platform::Text borrow from it
// instead of being copied, so the result must not outlive it.
template <class T>
DecodeResult<T> decode_document(HeldText& text) {
    T out{};
    auto status = detail::decode_held_root(text, [&out](Cursor root) { return decode_value(root, out); });
    if (!status) return std::unexpected(std::move(status.error()));
    return out;
}

// Decodes, as T, a value that Cursor::read_checked gave from held text: its
// strings borrow from the held text, those that had to be unescaped own a
// copy. The check went through the value already, so this fails only where
// T's decoder asks more than the check did.
template <class T>
DecodeResult<T> decode_checked(std::string_view value, const HeldText& text) {
    T out{};
    auto status = detail::decode_checked_root(value, text, [&out](Cursor root) { return decode_value(root, out); });
    if (!status) return std::unexpected(std::move(status.error()));
    return out;
}

}  // namespace platform::json
