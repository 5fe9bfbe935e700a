/*
 * Decides from a YAML text's top-level keys whether it is a dbt property file. A `name` key means
 * it is not one, whatever else the text holds. Otherwise the whole text must be a mapping that
 * holds at least one of the listed keys.
 */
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

PropertyFileVerdict property_file_verdict(std::string_view start, bool whole_text) {
    using platform::yaml::KeyWalk;
    bool has_property_key = false;
    bool named = false;
    // A semantic model names itself first, so most files are settled by their first key.
    const auto walk = platform::yaml::walk_top_level_keys(start, [&](std::string_view key) {
        if (key == "name") {
            named = true;
            return KeyWalk::stop;
        }
        // A listed key does not end the walk, since a later `name` key still overrides it.
        if (std::ranges::find(kPropertyKeys, key) != kPropertyKeys.end()) has_property_key = true;
        return KeyWalk::go_on;
    });
    // `name` settles the answer even from a partial start. Without it, keys not yet read could
    // still add `name`, so only the whole text decides.
    if (named) return PropertyFileVerdict::not_property_file;
    if (!whole_text) return PropertyFileVerdict::undecided;
    // A walk that failed, or a document that is not a mapping, counts as no property file even
    // when a listed key was seen.
    return walk && *walk == platform::yaml::TopLevelKeys::mapping && has_property_key
               ? PropertyFileVerdict::property_file
               : PropertyFileVerdict::not_property_file;
}

bool is_property_file(std::string_view yaml_text) {
    return property_file_verdict(yaml_text, true) == PropertyFileVerdict::property_file;
}

}  // namespace dbt_utils
