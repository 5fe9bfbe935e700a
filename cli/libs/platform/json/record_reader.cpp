/*
 * Matches a JSON object's members, or an array's elements, against the fields registered on a
 * RecordReader and decodes each into its target through the field's type-erased decode function.
 * finish() looks at the value's first character and hands off to finish_object or finish_array,
 * which mark each field seen as it is decoded; nothing here clears those flags. Object keys are
 * first compared as raw bytes, starting at the field after the last match, and are unescaped only
 * when that finds nothing. Once the container is read, required fields never seen are reported at
 * its opening character.
 */
#include "platform/json/record_reader.hpp"

#include "platform/json/document.hpp"

#include <fmt/format.h>

namespace platform::json {

using detail::Document;
namespace od = detail::od;

namespace {

// Whether the raw key (its text after the opening quote, escapes as written)
// is exactly `key`, a plain name.
bool raw_key_equals(const char* raw, std::string_view key) {
    // Only key.size() bytes are compared, then the next byte must be the closing quote, so key
    // "id" against raw `idx"` fails at raw[2]; a raw key written with escapes never matches here
    // and is retried unescaped by the caller.
    for (std::size_t i = 0; i < key.size(); ++i) {
        // The raw key ends with its closing quote, so this stops in time.
        if (raw[i] != key[i]) return false;
    }
    return raw[key.size()] == '"';
}

}  // namespace

// Reached from add once the 16 inline slots are taken; count_ counts both stores, so field(i) maps
// any i of 16 or more to more_fields_[i - 16].
void RecordReader::add_more(const Field& field) {
    more_fields_.push_back(field);
    ++count_;
}

// Linear search in declaration order, used only for keys the raw comparison missed.
RecordReader::Field* RecordReader::find(std::string_view key) {
    for (std::size_t i = 0; i < count_; ++i) {
        if (field(i).key == key) return &field(i);
    }
    return nullptr;
}

DecodeStatus RecordReader::finish() {
    // Both a missing value and a first character other than '{' or '[' give the same type error
    // naming the record.
    od::value* value = Document::value_of(value_);
    if (value == nullptr) return std::unexpected(value_.type_error(expected_));
    // The first character tells the kind; nothing is consumed yet.
    const char* where = detail::start_of(*value);
    if (*where == '{') return finish_object();
    if (*where == '[') return finish_array();
    return std::unexpected(value_.type_error(expected_));
}

DecodeStatus RecordReader::finish_object() {
    Document& document = Document::of(value_);
    od::value& value = *Document::value_of(value_);
    const char* where = detail::start_of(value);
    if (auto status = document.enter(where); !status) return status;
    od::object object;
    if (auto code = value.get_object().get(object)) return std::unexpected(document.syntax_error(code, where));
    for (auto member : object) {
        od::field entry;
        if (auto code = std::move(member).get(entry)) return std::unexpected(document.syntax_error(code, where));
        // Fast path: the raw key compared in place, starting where the last
        // match left off.
        const od::raw_json_string raw = entry.key();
        Field* match = nullptr;
        for (std::size_t k = 0; k < count_; ++k) {
            // Wraps around so each field is tried once, beginning at next_: with count_ 4 and
            // next_ 3 the order is 3, 0, 1, 2; with next_ 4 after matching the last field it
            // starts again at 0.
            const std::size_t i = next_ + k < count_ ? next_ + k : next_ + k - count_;
            if (raw_key_equals(raw.raw(), field(i).key)) {
                match = &field(i);
                // The next key is tried first against the field declared after this one, so keys
                // in declaration order cost one comparison each.
                next_ = i + 1;
                break;
            }
        }
        if (match == nullptr) {
            // The key may be written with escapes; unescaping also checks them.
            std::string_view key;
            // Errors in the escapes are reported at the object's start, not at the key.
            if (auto code = entry.unescaped_key().get(key)) return std::unexpected(document.syntax_error(code, where));
            match = find(key);
        }
        if (match == nullptr) {
            // Unknown keys are skipped whatever their value, and do not move next_.
            if (auto status = document.skip(entry.value()); !status) return status;
            continue;
        }
        // A key counts as seen on its first match, so a repeat is an error even when the first
        // value decoded fine.
        if (match->seen) {
            const char* key_start = raw.raw() - 1;  // the opening quote
            return std::unexpected(document.error(key_start, fmt::format("duplicate field `{}`", match->key)));
        }
        match->seen = true;
        // A failing field stops the object at once; targets decoded before it keep their new
        // values.
        if (auto status = match->decode(Document::cursor(document, entry.value()), match->target); !status) {
            return status;
        }
    }
    document.leave(object);
    for (std::size_t i = 0; i < count_; ++i) {
        if (field(i).required && !field(i).seen) {
            return std::unexpected(document.error(where, fmt::format("missing field `{}`", field(i).key)));
        }
    }
    return {};
}

DecodeStatus RecordReader::finish_array() {
    Document& document = Document::of(value_);
    od::value& value = *Document::value_of(value_);
    const char* where = detail::start_of(value);
    if (auto status = document.enter(where); !status) return status;
    od::array array;
    if (auto code = value.get_array().get(array)) return std::unexpected(document.syntax_error(code, where));
    std::size_t given = 0;
    for (auto element : array) {
        od::value item;
        if (auto code = std::move(element).get(item)) return std::unexpected(document.syntax_error(code, where));
        // Elements beyond the fields are only counted, for the error below.
        if (given < count_) {
            Field& target = field(given);
            target.seen = true;
            if (auto status = target.decode(Document::cursor(document, item), target.target); !status) return status;
        }
        ++given;
    }
    document.leave(array);
    // More elements than fields always fails; fewer fails only if a field from `given` onward is
    // required, e.g. with 3 fields, the third optional, 2 elements pass and 4 do not.
    bool complete = given <= count_;
    for (std::size_t i = given; i < count_ && complete; ++i) complete = !field(i).required;
    if (!complete) {
        return std::unexpected(document.error(
            where, fmt::format("invalid length {}, expected {} with {} elements", given, expected_, count_)));
    }
    return {};
}

}  // namespace platform::json
