#pragma once
// Building a Value from a tree; for the JSON layer's own sources only.

#include "platform/json_value.hpp"

#include <nlohmann/json.hpp>

namespace platform::json::detail {

struct ValueAccess {
    // The value of a tree, in the compact form nlohmann's dump writes.
    static Value from_tree(const nlohmann::ordered_json& tree) {
        return Value(tree.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    }
};

}  // namespace platform::json::detail
