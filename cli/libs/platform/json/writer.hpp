#pragma once
// Streaming writer of compact JSON text. Records write themselves through it,
// keys in the order of the calls; nothing is built but the output text.
//
//   Writer w;
//   w.begin_object();
//   w.field("name", name);
//   w.key("port"); w.number(port);
//   w.end_object();
//   std::string body = std::move(w).str();
//
// Strings, numbers and any-values come out exactly as nlohmann's compact dump
// writes them. Bytes that are not UTF-8 are written as U+FFFD, one for each
// ill-formed part.

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::json {

class Value;

class Writer {
public:
    Writer();
    ~Writer();
    Writer(Writer&&) noexcept;
    Writer& operator=(Writer&&) noexcept;

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The key of the next member of the current object.
    void key(std::string_view name);

    void string(std::string_view text);
    // The string, or null when there is none.
    void string_or_null(const std::optional<std::string>& text);
    void null();
    void boolean(bool value);
    template <std::integral T>
    requires(!std::same_as<T, bool>) void number(T value) {
        if constexpr (std::is_signed_v<T>) {
            signed_number(value);
        } else {
            unsigned_number(value);
        }
    }
    void number(double value);
    // An any-value, written as it is.
    void value(const Value& value);

    // One member: the key, then the value by its kind (text, optional text as
    // null when absent, boolean, number or any-value).
    template <class T>
    void field(std::string_view name, const T& v) {
        key(name);
        if constexpr (std::same_as<T, bool>) {
            boolean(v);
        } else if constexpr (std::integral<T> || std::floating_point<T>) {
            number(v);
        } else if constexpr (std::same_as<T, std::optional<std::string>>) {
            string_or_null(v);
        } else if constexpr (std::same_as<T, Value>) {
            value(v);
        } else {
            string(std::string_view(v));
        }
    }

    // The text written so far; the writer is left empty.
    std::string str() &&;

    // For text sent on in pieces: the text written since the start or the
    // last clear_pending(), and forgetting it. The writer goes on as if it
    // were still there (the next member still gets its comma).
    std::string_view pending() const;
    void clear_pending();

private:
    struct Impl;
    void signed_number(std::int64_t value);
    void unsigned_number(std::uint64_t value);
    // Writes the separator that the next value or key needs.
    void separate();

    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::json
