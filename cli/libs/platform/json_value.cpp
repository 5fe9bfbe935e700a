#include "platform/json_value.hpp"

#include "platform/json_internal.hpp"
#include "platform/json_syntax.hpp"

#include <string>

namespace platform::json {
namespace {

using nlohmann::ordered_json;

struct TooDeep {};

// Offset of the bracket that opens the given nesting level, strings skipped.
std::size_t offset_of_level(std::string_view text, int level) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth == level) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return text.size();
}

// nlohmann's what() reads "[json.exception.parse_error.101] parse error at line 1, column 2: {detail}";
// the position is given again in our own form.
std::string parse_error_detail(const std::string& what) {
    const std::size_t colon = what.find(": ");
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

}  // namespace

DecodeResult<Value> Value::parse(std::string_view text) {
    const auto limit_depth = [](int depth, nlohmann::detail::parse_event_t event, ordered_json&) {
        using nlohmann::detail::parse_event_t;
        // depth counts the containers around the one that starts.
        if ((event == parse_event_t::object_start || event == parse_event_t::array_start) &&
            depth >= max_nesting) {
            throw TooDeep{};
        }
        return true;
    };
    try {
        const ordered_json tree = ordered_json::parse(text.begin(), text.end(), limit_depth);
        return detail::ValueAccess::from_tree(tree);
    } catch (const TooDeep&) {
        return std::unexpected(error_at(text, offset_of_level(text, max_nesting + 1), recursion_limit_message));
    } catch (const ordered_json::parse_error& e) {
        // byte is 1-based: the character at which reading failed.
        const std::size_t offset = e.byte > 0 ? e.byte - 1 : 0;
        return std::unexpected(error_at(text, offset, parse_error_detail(e.what())));
    } catch (const ordered_json::exception& e) {
        return std::unexpected(DecodeError{e.what()});
    }
}

}  // namespace platform::json
