#pragma once
// A value of a large document that is checked when the document is read but
// decoded only when it is used. Read from held text, the value is checked in
// place (every rule of its decoder, nothing kept) and left in the text;
// get() decodes it on first use and keeps it, decoded_copy() decodes it for
// one use and keeps nothing. Read any other way, it is decoded at once.
//
// The held text must outlive the value. get() changes what a const value
// holds: a deferred value is not to be shared between threads.

#include <concepts>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/json/cursor.hpp"
#include "platform/json/decode.hpp"
#include "platform/json/document_text.hpp"

namespace platform::json {

// A type may say how its values are checked without being built, by an ADL
// `DecodeStatus check(Cursor, const T*)` that reads the value as its decoder
// would and keeps nothing; otherwise a value is checked by decoding it into a
// scratch value.
template <class T>
concept CheckedOnItsOwn = requires(Cursor cursor, const T* kind) {
    { check(cursor, kind) } -> std::same_as<DecodeStatus>;
};

template <class T>
class Deferred {
public:
    Deferred() = default;
    explicit Deferred(T value) : value_(std::move(value)) {}

    const T& get() const {
        if (!pending_.empty()) {
            value_ = decode_pending();
            pending_ = {};
        }
        return value_;
    }

    T decoded_copy() const { return pending_.empty() ? value_ : decode_pending(); }

    friend DecodeStatus decode(Cursor cursor, Deferred& out) {
        out = Deferred();
        const HeldText* held = cursor.held_text();
        if (held == nullptr) return decode_value(cursor, out.value_);
        auto text = cursor.read_checked([](Cursor value) -> DecodeStatus {
            if constexpr (CheckedOnItsOwn<T>) {
                return check(value, static_cast<const T*>(nullptr));
            } else {
                T ignored{};
                return decode_value(value, ignored);
            }
        });
        if (!text) return std::unexpected(std::move(text.error()));
        out.pending_ = *text;
        out.held_ = held;
        return {};
    }

    friend bool operator==(const Deferred& a, const Deferred& b) { return a.get() == b.get(); }

private:
    // The value was checked when it was read, so this cannot fail; were it
    // to, the value would be T's default.
    T decode_pending() const {
        auto value = decode_checked<T>(pending_, *held_);
        return value ? std::move(*value) : T{};
    }

    mutable T value_{};
    // The value's JSON text while it is not decoded.
    mutable std::string_view pending_;
    const HeldText* held_ = nullptr;
};

}  // namespace platform::json
