/*
 * Tests how dbt property files are told apart from other YAML. is_property_file parses the whole
 * text and accepts only a single top-level mapping that has one of dbt's keys and no name key.
 * property_file_verdict judges just the start of a file and answers undecided while the rest could
 * still change the result. Each case table feeds its inputs through one call and compares the
 * outcome.
 */
#include "dbt_utils/property_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/yaml/node.hpp"

namespace unit_dbt_utils_property_files_test {

namespace {

TEST(IsPropertyFile, AMappingWithoutNameHoldingOneOfDbtsKeys) {
    struct Case {
        std::string name;
        std::string text;
        bool property_file;
    };
    // A name key rules the file out wherever it sits, even when it is empty. Keys count only at
    // the top level and only in lower case. A list, broken YAML, two documents and empty text are
    // all rejected. The two depth cases sit on either side of platform::yaml::max_depth: one
    // bracket fewer than the limit still parses.
    const std::vector<Case> cases = {
        {"schema file", "version: 2\n\nmodels:\n  - name: orders\n    description: Orders\n", true},
        {"sources file", "version: 2\nsources:\n  - name: raw\n    tables: [{name: orders}]\n", true},
        {"exposures alone", "exposures:\n  - name: dashboard\n", true},
        {"dbt keys among others", "owner: me\nunit_tests: []\n", true},
        {"flow style", "{version: 2, seeds: []}", true},
        {"semantic model", "name: orders\ndimensions: [{name: id}]\n", false},
        {"name after dbt keys", "version: 2\nmodels: []\nname: orders\n", false},
        {"empty name", "name:\nmodels: []\n", false},
        {"neither name nor dbt key", "description: Orders\ndimensions: []\n", false},
        {"dbt key only below the top level", "config:\n  models: []\n", false},
        {"key in other case", "Version: 2\nModels: []\n", false},
        {"list of dbt mappings", "- version: 2\n", false},
        {"broken after dbt keys", "version: 2\nmodels: [\n", false},
        {"two documents", "version: 2\n---\nmodels: []\n", false},
        {"nested past the YAML reader's limit",
         "version: 2\nmodels: " + std::string(platform::yaml::max_depth, '[') +
             std::string(platform::yaml::max_depth, ']') + "\n",
         false},
        {"nested up to the YAML reader's limit",
         "version: 2\nmodels: " + std::string(platform::yaml::max_depth - 1, '[') +
             std::string(platform::yaml::max_depth - 1, ']') + "\n",
         true},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case name, so a failing row can be told apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dbt_utils::is_property_file(c.text), c.property_file);
    }
    // Each of the fourteen keys on its own, with an empty list, is enough.
    for (const std::string key :
         {"version", "models", "sources", "seeds", "snapshots", "analyses", "macros", "exposures", "metrics", "groups",
          "semantic_models", "saved_queries", "unit_tests", "data_tests"}) {
        EXPECT_TRUE(dbt_utils::is_property_file(key + ": []\n")) << key;
    }
}

// The start of a file settles the question when it reaches `name`, or when
// it is the whole text; otherwise the rest is needed.
TEST(PropertyFileVerdict, TheStartOfAFileSettlesWhatItCan) {
    using dbt_utils::PropertyFileVerdict;
    struct Case {
        std::string start;
        bool whole;
        PropertyFileVerdict verdict;
    };
    // An unfinished start that has already reached name: is settled. One without name stays
    // undecided until it is whole, since a later line could still bring name. nam may be the start
    // of that key.
    const std::vector<Case> cases = {
        {"name: orders\nversion: 2\nmod", false, PropertyFileVerdict::not_property_file},
        {"version: 2\nmodels:\n  - name: orders\n    descr", false, PropertyFileVerdict::undecided},
        {"version: 2\nmodels: []\n", false, PropertyFileVerdict::undecided},
        {"version: 2\nmodels: []\n", true, PropertyFileVerdict::property_file},
        {"description: x\n", true, PropertyFileVerdict::not_property_file},
        {"nam", false, PropertyFileVerdict::undecided},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(dbt_utils::property_file_verdict(c.start, c.whole), c.verdict);
    }
}

}  // namespace

}  // namespace unit_dbt_utils_property_files_test
