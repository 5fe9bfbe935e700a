#include "platform/json/value.hpp"

#include "platform/json/decode.hpp"

namespace platform::json {
namespace {

DecodeStatus collect_strings(Cursor cursor, std::vector<std::string>& out) {
    switch (cursor.kind()) {
        case Cursor::Kind::string: return cursor.read_string(out.emplace_back());
        case Cursor::Kind::array:
            return cursor.read_array("any value", [&out](Cursor element) { return collect_strings(element, out); });
        case Cursor::Kind::object:
            return cursor.read_object("any value",
                                      [&out](std::string_view, Cursor member) { return collect_strings(member, out); });
        default: {
            Value skipped;
            return cursor.read_value(skipped);
        }
    }
}

}  // namespace

std::vector<std::string> string_values(const Value& value) {
    std::vector<std::string> out;
    // The value was read as JSON once, so it reads again; should it not, the
    // strings met so far are still given.
    (void)detail::decode_root(value.compact(), [&out](Cursor root) { return collect_strings(root, out); });
    return out;
}

}  // namespace platform::json
