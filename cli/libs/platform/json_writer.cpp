#include "platform/json_writer.hpp"

#include "platform/json_value.hpp"
#include "platform/utf8.hpp"

#include <cassert>
#include <nlohmann/json.hpp>

namespace platform::json {

using nlohmann::ordered_json;

namespace {

// A string of well-formed UTF-8 as the compact dump writes it (without
// ensure_ascii): the short escapes for \b \t \n \f \r " and \, \u00xx
// for the other control characters, every other byte as it is. Runs that
// need no escape are copied whole.
void append_escaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, run, i - run);
        run = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
    }
    out.append(text, run, text.size() - run);
    out += '"';
}

}  // namespace

struct Writer::Impl {
    std::string out;
    // Open containers, innermost last: whether one has a member already.
    std::vector<bool> has_member;
    // A key was written and its value is next.
    bool after_key = false;
    nlohmann::detail::serializer<ordered_json> serializer{
        nlohmann::detail::output_adapter<char, std::string>(out), ' ',
        nlohmann::detail::error_handler_t::replace};
    // Reused for every string so that escaping allocates nothing once warm.
    ordered_json scratch = "";

    void dump(const ordered_json& value) { serializer.dump(value, false, false, 0); }
    void dump_string(std::string_view text) {
        if (utf8::is_valid(text)) {
            append_escaped(out, text);
            return;
        }
        // Ill-formed bytes are replaced the way the library does it.
        auto& copy = scratch.get_ref<std::string&>();
        copy.assign(text);
        dump(scratch);
        // A large text (a model's SQL, say) is not kept around for the rest of the body.
        if (copy.capacity() > 64 * 1024) copy = std::string();
    }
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
    impl_->dump_string(name);
    impl_->out += ':';
    impl_->after_key = true;
}

void Writer::string(std::string_view text) {
    separate();
    impl_->dump_string(text);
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
    impl_->dump(ordered_json(value));
}

void Writer::unsigned_number(std::uint64_t value) {
    separate();
    impl_->dump(ordered_json(value));
}

void Writer::number(double value) {
    separate();
    impl_->dump(ordered_json(value));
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
