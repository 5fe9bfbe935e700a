#pragma once
// Reading one record from a JSON object, declaratively:
//
//   DecodeStatus decode(Cursor value, ColumnMetadata& c) {
//       RecordReader r(value, "struct ColumnMetadata");
//       r.required("type", c.type);
//       r.required("index", c.index);
//       r.required("name", c.name);
//       r.optional("comment", c.comment);
//       return r.finish();
//   }
//
// finish() reads the object: keys are matched exactly; other keys are skipped
// whatever their value; a key given twice is "duplicate field `k`"; the first
// required key missing, in declaration order, is "missing field `k`"; a field
// not given keeps the value it had. A record may also be given as an array of
// its fields in declaration order; missing trailing fields that are not
// required keep their values.

#include "platform/json/cursor.hpp"
#include "platform/json/decode.hpp"
#include "platform/json/decode_error.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace platform::json {

class RecordReader {
public:
    // `expected` names the record in errors, e.g. "struct ColumnMetadata".
    RecordReader(Cursor value, std::string_view expected) : value_(value), expected_(expected) {}
    RecordReader(const RecordReader&) = delete;
    RecordReader& operator=(const RecordReader&) = delete;

    // Keys are plain names (no quotes or backslashes); the targets must
    // outlive finish().
    template <class T>
    void required(std::string_view key, T& target) {
        add(Field{key, &target, &decode_erased<T>, true, false});
    }
    template <class T>
    void optional(std::string_view key, T& target) {
        add(Field{key, &target, &decode_erased<T>, false, false});
    }

    DecodeStatus finish();

private:
    struct Field {
        std::string_view key;
        void* target;
        DecodeStatus (*decode)(Cursor, void*);
        bool required;
        bool seen;
    };

    template <class T>
    static DecodeStatus decode_erased(Cursor cursor, void* target) {
        return decode_value(cursor, *static_cast<T*>(target));
    }

    void add(const Field& field) {
        if (count_ < inline_fields_.size()) {
            inline_fields_[count_++] = field;
        } else {
            add_more(field);
        }
    }
    void add_more(const Field& field);
    Field& field(std::size_t i) {
        return i < inline_fields_.size() ? inline_fields_[i] : more_fields_[i - inline_fields_.size()];
    }
    Field* find(std::string_view key);

    DecodeStatus finish_object();
    DecodeStatus finish_array();

    Cursor value_;
    std::string_view expected_;
    // Records are decoded by the million in large documents: their field
    // tables stay off the heap.
    std::array<Field, 16> inline_fields_;
    std::vector<Field> more_fields_;
    std::size_t count_ = 0;
    // Where the next key is looked for first: documents mostly list keys in
    // declaration order.
    std::size_t next_ = 0;
};

}  // namespace platform::json
