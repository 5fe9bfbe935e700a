#include "dbt_utils/property_files.hpp"

#include <algorithm>
#include <array>

#include "platform/yaml/top_level_keys.hpp"

namespace dbt_utils {

namespace {

constexpr std::array<std::string_view, 14> kPropertyKeys = {
    "version",   "models",  "sources", "seeds",           "snapshots",     "analyses",   "macros",
    "exposures", "metrics", "groups",  "semantic_models", "saved_queries", "unit_tests", "data_tests",
};

}  // namespace

bool is_property_file(std::string_view yaml_text) {
    using platform::yaml::KeyWalk;
    bool has_property_key = false;
    // A semantic model names itself first, so most files are settled by their first key.
    const auto walk = platform::yaml::walk_top_level_keys(yaml_text, [&](std::string_view key) {
        if (key == "name") return KeyWalk::stop;
        if (std::ranges::find(kPropertyKeys, key) != kPropertyKeys.end()) has_property_key = true;
        return KeyWalk::go_on;
    });
    return walk && *walk == platform::yaml::TopLevelKeys::mapping && has_property_key;
}

}  // namespace dbt_utils
