#pragma once
// Any JSON value, kept as it is: records hold one where a document may put
// whatever it likes (a key file, a statistic's value). The value is held as
// its compact text, the form in which the writer puts it back.

#include "platform/json/decode_error.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace platform::json {

namespace detail {
struct ValueAccess;
}

class Value {
public:
    // JSON null.
    Value() = default;

    // Reads one JSON document (white space around it allowed). Arrays and
    // objects nest at most 127 levels deep.
    static DecodeResult<Value> parse(std::string_view text);

    // The compact JSON text: no white space, object keys in document order
    // (a repeated key keeps its first place and its last value).
    const std::string& compact() const { return text_; }
    bool is_null() const { return text_ == "null"; }

    friend bool operator==(const Value&, const Value&) = default;

private:
    friend struct detail::ValueAccess;
    explicit Value(std::string compact) : text_(std::move(compact)) {}

    std::string text_ = "null";
};

// Every string inside the value (a string value alone gives itself), in
// document order, unescaped; object keys are left out.
std::vector<std::string> string_values(const Value& value);

}  // namespace platform::json
