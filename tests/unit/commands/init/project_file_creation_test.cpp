/*
 * Tests how init turns a dbt project's models block into context choices. dbt_context_candidates
 * walks each first-level group and its subgroups, passing schema and database down, and gives each
 * group a record with its dotted label, its paths under the base model paths and its effective
 * settings, sorted by label. offered_dbt_contexts builds the same records from a project file on
 * disk and keeps those whose folders exist. custom_context_option is the manual choice offered
 * beside them, and split_model_paths_answer reads a typed list of model paths. Label checks rely
 * on the fixture's colour setup, which runs before any label is built.
 */
#include "commands/init/project_file_creation.hpp"

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dbt_utils/dbt_project_file.hpp"
#include "platform/term/style.hpp"
#include "support/ansi.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_tree.hpp"

namespace unit_commands_init_project_file_creation_test {

namespace {

using dbt_utils::DbtModelGroupConfig;
using dbt_utils::DbtProjectModelsBlock;
using kivi_cli::commands::init::custom_context_option;
using kivi_cli::commands::init::dbt_context_candidates;
using kivi_cli::commands::init::DbtDerivedContextInfo;
using kivi_cli::commands::init::offered_dbt_contexts;
using kivi_cli::commands::init::split_model_paths_answer;
using Paths = std::vector<std::string>;

// Builds a DbtModelGroupConfig from schema, database and subgroups in that order; called with no
// arguments it is a group with no settings and no children, so it inherits everything from above.
DbtModelGroupConfig group(std::optional<std::string> schema = std::nullopt,
                          std::optional<std::string> database = std::nullopt,
                          std::map<std::string, DbtModelGroupConfig> subgroups = {}) {
    return DbtModelGroupConfig{std::move(schema), std::move(database), std::move(subgroups)};
}

// Labels are built with colour forced on and compared with the escapes removed,
// so the tests do not depend on where they run.
class DbtContextCandidates : public testing::Test {
protected:
    // The variable is set first and detection reset after it, so labels built in the test are
    // coloured whatever terminal runs it.
    void SetUp() override {
        env_.set("CLICOLOR_FORCE", "1");
        platform::term::reset_color_detection();
    }
    // Resetting again on the way out keeps the forced colour state from reaching tests that do not
    // use this fixture.
    void TearDown() override { platform::term::reset_color_detection(); }

    // Strips the escape codes from each label and keeps the order, so expectations read as plain
    // text while the labels themselves were built coloured.
    static std::vector<std::string> plain_labels(const std::vector<DbtDerivedContextInfo>& options) {
        std::vector<std::string> labels;
        for (const auto& option : options) labels.push_back(test_support::strip_ansi(option.label));
        return labels;
    }

private:
    // Being a member, the forced colour variable held here lasts exactly as long as each test.
    kivi_test::ScopedEnv env_;
};

TEST_F(DbtContextCandidates, JaffleShopGroupsComeSortedWithInheritedSettings) {
    const DbtProjectModelsBlock models{
        {{"jaffle_shop", group(std::nullopt, std::nullopt, {{"staging", group("stg")}, {"marts", group()}})}}};
    // After the models block come the base model paths, the CLI default database and then the CLI
    // default schema.
    const auto options = dbt_context_candidates(models, {"models"}, "analytics", "public");

    // Trace: jaffle_shop sets nothing, so its schema is the CLI default "public" and its db
    // "analytics"; staging overrides the schema to "stg" and marts sets nothing. The labels sort
    // as jaffle_shop, jaffle_shop.marts, jaffle_shop.staging, so index 2 is staging, with paths
    // models/staging.
    EXPECT_EQ(plain_labels(options), (std::vector<std::string>{
                                         "jaffle_shop (schema: public, db: analytics, paths: [models])",
                                         "jaffle_shop.marts (schema: public, db: analytics, paths: [models/marts])",
                                         "jaffle_shop.staging (schema: stg, db: analytics, paths: [models/staging])",
                                     }));
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[2].paths, Paths{"models/staging"});
    EXPECT_EQ(options[2].effective_schema, "stg");
    EXPECT_EQ(options[2].effective_database, "analytics");
    // Every record, the root's included, carries the first-level key as root_key, and none of them
    // is the custom option.
    for (const auto& option : options) {
        EXPECT_EQ(option.root_key, "jaffle_shop");
        EXPECT_FALSE(option.is_custom());
    }
}

// With no CLI default schema, a schema set nowhere stays nullopt in effective_schema and the label
// shows "default (CLI)"; the root's "raw" database replaces "analytics" for the root and for its
// child.
TEST_F(DbtContextCandidates, DatabaseIsInheritedAndMissingSchemaShowsTheCliDefault) {
    const DbtProjectModelsBlock models{{{"raw_data", group(std::nullopt, "raw", {{"events", group()}})}}};
    const auto options = dbt_context_candidates(models, {"models"}, "analytics", std::nullopt);

    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(plain_labels(options), (std::vector<std::string>{
                                         "raw_data (schema: default (CLI), db: raw, paths: [models])",
                                         "raw_data.events (schema: default (CLI), db: raw, paths: [models/events])",
                                     }));
    EXPECT_EQ(options[1].effective_database, "raw");
    EXPECT_EQ(options[1].effective_schema, std::nullopt);
}

// Three levels: root sets only schema "top", so its db is the default; mid sets both and leaf sets
// neither, so leaf takes mid's values, not root's or the defaults.
TEST_F(DbtContextCandidates, SubgroupSettingsOverrideAndPassDownToTheirOwnChildren) {
    const DbtModelGroupConfig leaf = group();
    const DbtModelGroupConfig mid = group("mid_schema", "mid_db", {{"leaf", leaf}});
    const DbtProjectModelsBlock models{{{"root", group("top", std::nullopt, {{"mid", mid}})}}};
    const auto collected = dbt_context_candidates(models, {"models"}, "default_db", "default_schema");
    ASSERT_EQ(collected.size(), 3u);
    EXPECT_EQ(plain_labels(collected), (std::vector<std::string>{
                                           "root (schema: top, db: default_db, paths: [models])",
                                           "root.mid (schema: mid_schema, db: mid_db, paths: [models/mid])",
                                           "root.mid.leaf (schema: mid_schema, db: mid_db, paths: [models/mid/leaf])",
                                       }));
}

// Below the first level, base paths are joined with the group keys; "a_models/" and "a_models"
// give the same joined path, which is kept once, and the result is sorted, so core gets exactly
// two paths, a_models before z_models.
TEST_F(DbtContextCandidates, PathsFollowEveryBasePathSortedWithoutDuplicates) {
    const DbtProjectModelsBlock models{
        {{"shop",
          group(std::nullopt, std::nullopt, {{"marts", group(std::nullopt, std::nullopt, {{"core", group()}})}})}}};
    const auto collected = dbt_context_candidates(models, {"z_models", "a_models/", "a_models"}, "db", std::nullopt);
    ASSERT_EQ(collected.size(), 3u);
    EXPECT_EQ(collected[2].paths, (Paths{"a_models/marts/core", "z_models/marts/core"}));
    EXPECT_EQ(test_support::strip_ansi(collected[2].label),
              "shop.marts.core (schema: default (CLI), db: db, paths: [a_models/marts/core, z_models/marts/core])");
}

// The first-level group's paths are the base paths themselves, deduplicated and sorted but not
// normalised: {"b/", "a", "b/"} becomes {"a", "b/"}, keeping the trailing separator that joining
// drops one level down.
TEST_F(DbtContextCandidates, FirstLevelGroupKeepsTheBasePathsAsWritten) {
    const DbtProjectModelsBlock models{{{"shop", group()}}};
    const auto collected = dbt_context_candidates(models, {"b/", "a", "b/"}, "db", std::nullopt);
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_EQ(collected[0].paths, (Paths{"a", "b/"}));
}

// An empty base path list yields no record at any level, whether the first-level group has
// settings or only a child.
TEST_F(DbtContextCandidates, WithoutBasePathsNoGroupIsOfferedButChildrenAreVisited) {
    const DbtProjectModelsBlock settings{{{"shop", group("s", std::nullopt, {{"child", group()}})}}};
    EXPECT_TRUE(dbt_context_candidates(settings, {}, "db", std::nullopt).empty());
    // Visited: a child appears as soon as paths exist to give it a record.
    const DbtProjectModelsBlock models{{{"shop", group(std::nullopt, std::nullopt, {{"child", group()}})}}};
    EXPECT_TRUE(dbt_context_candidates(models, {}, "db", std::nullopt).empty());
}

// With colour forced on, the group name, the schema and database values and each path are each
// wrapped in their own escape sequence followed by a reset; the field names and punctuation stay
// plain.
TEST_F(DbtContextCandidates, LabelsAreColouredWhenColourIsOn) {
    const DbtProjectModelsBlock models{{{"shop", group()}}};
    const auto collected = dbt_context_candidates(models, {"models"}, "db", std::nullopt);
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_EQ(collected[0].label,
              "\x1b[1;34mshop\x1b[0m (schema: \x1b[36mdefault (CLI)\x1b[0m, db: \x1b[36mdb\x1b[0m, paths: "
              "[\x1b[2mmodels\x1b[0m])");
}

// Sorting runs over the whole list by label, not per group: "a" and its children come before "b"
// although b is written first. Each id is the label up to its first space.
TEST_F(DbtContextCandidates, SortIsByLabelAcrossFirstLevelGroups) {
    const DbtProjectModelsBlock models{{{"b", group(std::nullopt, std::nullopt, {{"x", group()}})},
                                        {"a", group(std::nullopt, std::nullopt, {{"z", group()}, {"y", group()}})}}};
    const auto options = dbt_context_candidates(models, {"m"}, "db", "s");
    std::vector<std::string> ids;
    for (const auto& label : plain_labels(options)) ids.push_back(label.substr(0, label.find(' ')));
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "a.y", "a.z", "b", "b.x"}));
}

// dbt_project is the text written to dbt_project.yml, and labels is the expected plain label list
// in order.
struct OfferedCase {
    const char* name;
    std::string dbt_project;
    std::vector<std::string> dirs;  // made in the project; every other path is missing
    std::vector<std::string> labels;
    friend void PrintTo(const OfferedCase& c, std::ostream* os) { *os << c.name; }
};

// Deriving from DbtContextCandidates reuses the colour setup and plain_labels for the
// parameterised cases.
class OfferedDbtContexts : public DbtContextCandidates, public testing::WithParamInterface<OfferedCase> {};

// The options as init offers them for a project with these folders.
TEST_P(OfferedDbtContexts, AreTheProjectsOwnGroupsThatCoverADirectory) {
    // Each case writes its project file and folders into a fresh temporary tree, parses the file
    // from the tree root and offers contexts with "db" and "public" as the CLI defaults.
    const test_support::TempTree project;
    project.file("dbt_project.yml", GetParam().dbt_project);
    for (const std::string& dir : GetParam().dirs) project.dir(dir);
    const auto content = dbt_utils::parse_dbt_project_file_content(project.root());
    ASSERT_TRUE(content);
    EXPECT_EQ(plain_labels(offered_dbt_contexts(*content, project.root(), "db", "public")), GetParam().labels);
}

// When the project name matches a first-level group, only that group's tree is looked at;
// otherwise every first-level group is. A record is offered when one of its paths exists as a
// folder, yet its label still lists all its paths, and a project file without model-paths uses
// models as the base. Test names come from the case names.
INSTANTIATE_TEST_SUITE_P(
    Cases, OfferedDbtContexts,
    testing::Values(
        // The package's first-level group covers `models` as well: its key alone leaves it out.
        OfferedCase{"package_configuration",
                    "name: near\nmodels:\n  livequery_models:\n    deploy:\n      core:\n"
                    "        materialized: ephemeral\n  near:\n    +schema: own\n",
                    {"models/deploy/core"},
                    {"near (schema: own, db: db, paths: [models])"}},
        OfferedCase{"single_model_configuration",
                    "name: hub\nmodels:\n  hub:\n    marketing:\n      intermediate:\n        int_merge:\n"
                    "          +materialized: table\n",
                    {"models/marketing/intermediate"},
                    {"hub (schema: public, db: db, paths: [models])",
                     "hub.marketing (schema: public, db: db, paths: [models/marketing])",
                     "hub.marketing.intermediate (schema: public, db: db, paths: [models/marketing/intermediate])"}},
        // Settings pass down through the whole tree, whatever is offered of it.
        OfferedCase{
            "subgroup_inheriting_beside_groups_left_out",
            "name: shop\nmodels:\n  shop:\n    +schema: own\n    +database: raw\n    marts:\n"
            "      +schema: m\n      orders:\n        +materialized: table\n      core:\n"
            "        +materialized: table\n",
            {"models/marts/core"},
            {"shop (schema: own, db: raw, paths: [models])", "shop.marts (schema: m, db: raw, paths: [models/marts])",
             "shop.marts.core (schema: m, db: raw, paths: [models/marts/core])"}},
        OfferedCase{"several_model_paths_one_existing",
                    "name: shop\nmodel-paths: [models, legacy]\nmodels:\n  shop:\n    marts: {}\n    gone: {}\n",
                    {"legacy/marts"},
                    {"shop (schema: public, db: db, paths: [legacy, models])",
                     "shop.marts (schema: public, db: db, paths: [legacy/marts, models/marts])"}},
        // Without a name every first-level group is looked at, as with a
        // name that no group has; folders still decide.
        OfferedCase{"no_name",
                    "models:\n  pkg:\n    deploy:\n      +schema: p\n  shop:\n    staging:\n      +schema: stg\n",
                    {"models/staging"},
                    {"pkg (schema: public, db: db, paths: [models])", "shop (schema: public, db: db, paths: [models])",
                     "shop.staging (schema: stg, db: db, paths: [models/staging])"}},
        OfferedCase{"name_without_its_group",
                    "name: shop\nmodels:\n  pkg:\n    deploy: {}\n",
                    {"models/deploy"},
                    {"pkg (schema: public, db: db, paths: [models])",
                     "pkg.deploy (schema: public, db: db, paths: [models/deploy])"}},
        OfferedCase{"no_model_folder", "name: shop\nmodels:\n  shop:\n    staging: {}\n", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The manual option has a fixed label, no paths, an empty database, no schema and the root key
// "___CUSTOM_KIVI_CONFIG___", and is_custom holds for it, unlike the group records above.
TEST(CustomContextOption, IsTheManualOption) {
    const DbtDerivedContextInfo option = custom_context_option();
    EXPECT_EQ(option.label, "自定义手动配置");
    EXPECT_TRUE(option.paths.empty());
    EXPECT_EQ(option.effective_database, "");
    EXPECT_EQ(option.root_key, "___CUSTOM_KIVI_CONFIG___");
    EXPECT_EQ(option.effective_schema, std::nullopt);
    EXPECT_TRUE(option.is_custom());
}

// expected is nullopt when the answer counts as no answer, and a possibly empty list otherwise.
struct SplitCase {
    const char* name;
    std::string answer;
    std::optional<Paths> expected;
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class ModelPathsAnswer : public testing::TestWithParam<SplitCase> {};

TEST_P(ModelPathsAnswer, SplitsIntoPaths) {
    EXPECT_EQ(split_model_paths_answer(GetParam().answer), GetParam().expected);
}

// An answer that is empty or only white space, ASCII or Unicode, gives nullopt. Otherwise it is
// split on commas, each piece is trimmed of Unicode white space and empty pieces are dropped, so
// ",," gives an empty list rather than nullopt. Inner spaces and absolute paths are kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelPathsAnswer,
    testing::Values(SplitCase{"one", "models", Paths{"models"}},
                    SplitCase{"two padded with an empty piece", "  models/staging ,, models/marts  ",
                              Paths{"models/staging", "models/marts"}},
                    SplitCase{"unicode white space", "\u3000models\t,\u00a0marts\n", Paths{"models", "marts"}},
                    SplitCase{"inner spaces kept", "my models, b", Paths{"my models", "b"}},
                    SplitCase{"absolute kept", "/abs/models", Paths{"/abs/models"}},
                    SplitCase{"only spaces", "   ", std::nullopt}, SplitCase{"empty", "", std::nullopt},
                    SplitCase{"only ideographic space", "\u3000", std::nullopt},
                    SplitCase{"only commas", ",,", Paths{}}, SplitCase{"commas and spaces", " , , ", Paths{}}),
    [](const auto& info) {
        // GoogleTest test names may hold only letters, digits and underscores, so the spaces in
        // case names become underscores.
        std::string name = info.param.name;
        for (char& c : name) {
            if (c == ' ') c = '_';
        }
        return name;
    });

}  // namespace

}  // namespace unit_commands_init_project_file_creation_test
