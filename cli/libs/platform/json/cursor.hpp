#pragma once
// A position in a JSON document being decoded: the one value that a decoder
// reads next. The document is read forward only, in one pass: a cursor is
// valid while the decoder that received it runs, and each value is read once.
// The parser behind it is not visible here.

#include "platform/json/decode_error.hpp"

#include "platform/text.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace platform::json {

class Value;
class HeldText;

namespace detail {

struct Document;

// A non-owning reference to a callable, for callbacks that cross into the
// parser's translation unit.
template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
        FunctionRef(F&& f)
    noexcept  // implicit, like a function pointer
        : object_(const_cast<void*>(static_cast<const void*>(&f))), call_([](void* object, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(object))(std::forward<Args>(args)...);
          }) {}

    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_;
    R (*call_)(void*, Args...);
};

}  // namespace detail

class Cursor {
public:
    enum class Kind { null, boolean, number, string, array, object };

    using ElementFn = detail::FunctionRef<DecodeStatus(Cursor)>;
    using EntryFn = detail::FunctionRef<DecodeStatus(std::string_view key, Cursor)>;

    // Scalars. `expected` names the wanted kind in type errors ("u32", "i64").
    DecodeStatus read_string(std::string& out);
    // A string that borrows from the document's held text where it has one.
    DecodeStatus read_string(Text& out);
    DecodeStatus read_bool(bool& out);
    DecodeStatus read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected);
    DecodeStatus read_signed(std::int64_t& out, std::int64_t min, std::int64_t max, std::string_view expected);
    DecodeStatus read_double(double& out);
    // Any value, kept as it is.
    DecodeStatus read_value(Value& out);

    // True, with the null consumed, when the value is JSON null. Otherwise
    // nothing is consumed (and a broken document fails on the next read).
    bool read_null();

    // An array: `each` is called with each element in order.
    DecodeStatus read_array(std::string_view expected, ElementFn each);
    // An object: `each` is called with each member, its key unescaped.
    DecodeStatus read_object(std::string_view expected, EntryFn each);
    // A key given to read_object's `each`, kept as long as a string read by
    // read_string(Text&) would be.
    Text keep_key(std::string_view key) const;

    // The text that strings read as Text borrow from, or null when they are
    // copied.
    const HeldText* held_text() const;
    // Checks the value with `check`, which keeps none of the strings it reads
    // as Text, and gives the value's text: for values that are decoded again
    // later (decode_checked), when they are needed.
    DecodeResult<std::string_view> read_checked(detail::FunctionRef<DecodeStatus(Cursor)> check);

    // What kind of value this is, judged by its first character; nothing is
    // consumed. For decoders of values that come in more than one form.
    Kind kind();

    // "invalid type: {what the value is}, expected {expected}", at this value.
    DecodeError type_error(std::string_view expected);
    // Any other message, at this value (also after it was read).
    DecodeError error(std::string message);

private:
    friend struct detail::Document;
    // The string's characters: in the text (`in_text`) or in the parser's
    // buffer, valid until the next read.
    DecodeStatus read_string_view(std::string_view& out, bool& in_text);

    Cursor(detail::Document* document, void* value, bool root_scalar)
        : document_(document), value_(value), root_scalar_(root_scalar) {}

    detail::Document* document_;
    // The parser's value; at a scalar root, the parser's document.
    void* value_;
    bool root_scalar_;
};

namespace detail {
// Parses `text` and hands its root value to `decode`; then only white space may follow.
DecodeStatus decode_root(std::string_view text, FunctionRef<DecodeStatus(Cursor)> decode);
// The same for text followed by PaddedText::padding readable bytes, parsed in place.
DecodeStatus decode_padded_root(std::string_view text, FunctionRef<DecodeStatus(Cursor)> decode);
// The same for held text, whose decoded strings may borrow from it.
DecodeStatus decode_held_root(HeldText& text, FunctionRef<DecodeStatus(Cursor)> decode);
// The same for a value that read_checked gave from held text.
DecodeStatus decode_checked_root(std::string_view value, const HeldText& text,
                                 FunctionRef<DecodeStatus(Cursor)> decode);
}  // namespace detail

}  // namespace platform::json
