#include "platform/json/writer.hpp"

#include "platform/json/value.hpp"
#include "platform/utf8.hpp"

#include <array>
#include <cassert>
#include <charconv>
#include <nlohmann/json.hpp>
#include <vector>

namespace platform::json {
namespace {

// Bytes that a JSON string cannot hold as they are: control characters, the
// quote, the backslash, and every byte of a multi-byte sequence (checked
// for well-formedness).
constexpr std::array<bool, 256> kNeedsCare = [] {
    std::array<bool, 256> care{};
    for (size_t b = 0; b < 0x20; ++b) care[b] = true;
    care['"'] = care['\\'] = true;
    for (size_t b = 0x80; b < 0x100; ++b) care[b] = true;
    return care;
}();

void append_escape(std::string& out, unsigned char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\f': out += "\\f"; return;
        case '\r': out += "\\r"; return;
        default: {
            static constexpr char kHex[] = "0123456789abcdef";
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(escape, sizeof escape);
        }
    }
}

// The text as a JSON string, byte for byte as nlohmann's dump() writes it
// with invalid UTF-8 replaced: the quote, the backslash and the control
// characters escaped (the five with short forms by them, the others as
// \u00xx in lower-case hex), all else as it is, and each ill-formed part of
// the bytes as one U+FFFD.
void append_string(std::string& out, std::string_view text) {
    out += '"';
    size_t copied = 0;  // bytes before this are in `out` already
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!kNeedsCare[byte]) {
            ++i;
            continue;
        }
        if (byte >= 0x80) {
            const size_t length = utf8::sequence_length(text, i);
            if (length != 0) {
                i += length;
                continue;
            }
            out.append(text, copied, i - copied);
            out += "\xEF\xBF\xBD";
            i += utf8::ill_formed_length(text, i);
        } else {
            out.append(text, copied, i - copied);
            append_escape(out, byte);
            ++i;
        }
        copied = i;
    }
    out.append(text, copied);
    out += '"';
}

template <class Integer>
void append_integer(std::string& out, Integer value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

}  // namespace

struct Writer::Impl {
    std::string out;
    // Open containers, innermost last: whether one has a member already.
    std::vector<bool> has_member;
    // A key was written and its value is next.
    bool after_key = false;
};

Writer::Writer() : impl_(std::make_unique<Impl>()) {}
Writer::~Writer() = default;
Writer::Writer(Writer&&) noexcept = default;
Writer& Writer::operator=(Writer&&) noexcept = default;

void Writer::separate() {
    if (impl_->after_key) {
        impl_->after_key = false;
        return;
    }
    if (impl_->has_member.empty()) return;
    if (impl_->has_member.back()) impl_->out += ',';
    impl_->has_member.back() = true;
}

void Writer::begin_object() {
    separate();
    impl_->out += '{';
    impl_->has_member.push_back(false);
}

void Writer::end_object() {
    assert(!impl_->has_member.empty() && !impl_->after_key);
    impl_->has_member.pop_back();
    impl_->out += '}';
}

void Writer::begin_array() {
    separate();
    impl_->out += '[';
    impl_->has_member.push_back(false);
}

void Writer::end_array() {
    assert(!impl_->has_member.empty());
    impl_->has_member.pop_back();
    impl_->out += ']';
}

void Writer::key(std::string_view name) {
    assert(!impl_->has_member.empty() && !impl_->after_key);
    separate();
    append_string(impl_->out, name);
    impl_->out += ':';
    impl_->after_key = true;
}

void Writer::string(std::string_view text) {
    separate();
    append_string(impl_->out, text);
}

void Writer::string_or_null(const std::optional<std::string>& text) {
    if (text) {
        string(*text);
    } else {
        null();
    }
}

void Writer::null() {
    separate();
    impl_->out += "null";
}

void Writer::boolean(bool value) {
    separate();
    impl_->out += value ? "true" : "false";
}

void Writer::signed_number(std::int64_t value) {
    separate();
    append_integer(impl_->out, value);
}

void Writer::unsigned_number(std::uint64_t value) {
    separate();
    append_integer(impl_->out, value);
}

void Writer::number(double value) {
    separate();
    // Rare in request bodies; nlohmann's shortest round-trip form.
    impl_->out += nlohmann::ordered_json(value).dump();
}

void Writer::value(const Value& value) {
    separate();
    impl_->out += value.compact();
}

std::string Writer::str() && {
    assert(impl_->has_member.empty());
    return std::move(impl_->out);
}

std::string_view Writer::pending() const { return impl_->out; }

// The buffer keeps its capacity: the next piece is written into memory already in use.
void Writer::clear_pending() { impl_->out.clear(); }

}  // namespace platform::json
