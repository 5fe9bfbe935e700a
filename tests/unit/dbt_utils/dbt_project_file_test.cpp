/*
 * Tests the dbt_project.yml reader in dbt_utils at three levels: parsing text into
 * DbtProjectFileContent, loading the file of a directory with its warnings, and dbt_model_paths
 * with its fallback to models. Parameterised suites hold the accepted texts with their expected
 * content and the rejected texts with their full error messages. The helpers group and content
 * build expected values from fewer arguments.
 */
#include "dbt_utils/dbt_project_file.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_tree.hpp"

namespace unit_dbt_utils_dbt_project_file_test {

namespace {

using dbt_utils::dbt_model_paths;
using dbt_utils::DbtModelGroupConfig;
using dbt_utils::DbtProjectFileContent;
using dbt_utils::DbtProjectModelsBlock;
using dbt_utils::parse_dbt_project_file_content;
using dbt_utils::parse_dbt_project_text;

// Builds one group under models: its +schema, its +database and its child groups by name.
DbtModelGroupConfig group(std::optional<std::string> schema, std::optional<std::string> database = std::nullopt,
                          std::map<std::string, DbtModelGroupConfig> subgroups = {}) {
    return DbtModelGroupConfig{std::move(schema), std::move(database), std::move(subgroups)};
}

DbtProjectFileContent content(std::optional<std::string> name, std::vector<std::string> model_paths,
                              std::optional<DbtProjectModelsBlock> models = std::nullopt) {
    // The last two fields are empty in every expected value, so the parser must leave them empty
    // for every accepted text below.
    return DbtProjectFileContent{std::move(name), std::move(model_paths), std::move(models), std::nullopt,
                                 std::nullopt};
}

struct ReadCase {
    const char* name;
    std::string text;
    DbtProjectFileContent expected;
    // PrintTo makes gtest name a failing parameter by its label instead of dumping its bytes.
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class DbtProjectRead : public testing::TestWithParam<ReadCase> {};

// Parsing text needs no file system, so these cases use no temporary tree.
TEST_P(DbtProjectRead, GivesTheContent) {
    const auto& c = GetParam();
    auto read = parse_dbt_project_text(c.text);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(*read, c.expected);
}

// Without model-paths the list defaults to models, but an empty list or a key with no value gives
// an empty list; models missing, empty or null gives no block. At the first level under models,
// plus keys are skipped whatever their value; deeper, plain scalars and plus keys other than
// +schema and +database are skipped, a child with no value, null or a tag becomes an empty group,
// and a child with a bad +schema is dropped with everything below it while its siblings stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbtProjectRead,
    testing::Values(
        ReadCase{"empty file", "", content(std::nullopt, {"models"})},
        ReadCase{"only comments", "# nothing here\n", content(std::nullopt, {"models"})},
        ReadCase{"other keys skipped", "name: shop\nversion: '1.0'\nprofile: p\nvars: {a: [1, 2]}\n",
                 content("shop", {"models"})},
        ReadCase{"null name", "name: ~\n", content(std::nullopt, {"models"})},
        ReadCase{"model paths", "model-paths: [\"models\", \"marts/\"]\n", content(std::nullopt, {"models", "marts/"})},
        ReadCase{"empty model paths list", "model-paths: []\n", content(std::nullopt, {})},
        ReadCase{"model paths without value", "model-paths:\n", content(std::nullopt, {})},
        ReadCase{"models without value", "models:\n", content(std::nullopt, {"models"})},
        ReadCase{"models null", "models: null\n", content(std::nullopt, {"models"})},
        ReadCase{"groups with schema and database",
                 "models:\n  shop:\n    +schema: analytics\n    +database: raw\n    +materialized: view\n",
                 content(std::nullopt, {"models"}, DbtProjectModelsBlock{{{"shop", group("analytics", "raw")}}})},
        ReadCase{"empty and quoted settings", "models:\n  shop:\n    +schema: ''\n    +database: \"5\"\n",
                 content(std::nullopt, {"models"}, DbtProjectModelsBlock{{{"shop", group("", "5")}}})},
        ReadCase{"null schema", "models:\n  shop:\n    +schema: null\n",
                 content(std::nullopt, {"models"}, DbtProjectModelsBlock{{{"shop", group(std::nullopt)}}})},
        ReadCase{"plus keys at the first level are settings, whatever their value",
                 "models:\n  +materialized: view\n  +copy_grants: true\n  +tags: [nightly]\n  +meta:\n    a: {}\n"
                 "  +persist_docs:\n  shop:\n    +schema: stg\n",
                 content(std::nullopt, {"models"}, DbtProjectModelsBlock{{{"shop", group("stg")}}})},
        ReadCase{"nested groups; empty child; plain scalars and plus keys ignored",
                 "models:\n"
                 "  shop:\n"
                 "    materialized: table\n"
                 "    +tags: [x]\n"
                 "    staging:\n"
                 "      +schema: stg\n"
                 "      daily:\n"
                 "    marts: ~\n"
                 "    listy: [a, b]\n",
                 content(std::nullopt, {"models"},
                         DbtProjectModelsBlock{
                             {{"shop", group(std::nullopt, std::nullopt,
                                             {{"staging", group("stg", std::nullopt, {{"daily", group(std::nullopt)}})},
                                              {"marts", group(std::nullopt)}})}}})},
        ReadCase{
            "a bad schema deeper drops that child alone",
            "models:\n  shop:\n    bad:\n      +schema: 5\n      inner:\n        +schema: x\n    good:\n      "
            "+schema: fine\n",
            content(std::nullopt, {"models"},
                    DbtProjectModelsBlock{{{"shop", group(std::nullopt, std::nullopt, {{"good", group("fine")}})}}})},
        ReadCase{"tagged child value", "models:\n  shop:\n    child: !custom\n",
                 content(std::nullopt, {"models"},
                         DbtProjectModelsBlock{
                             {{"shop", group(std::nullopt, std::nullopt, {{"child", group(std::nullopt)}})}}})}));

struct FailCase {
    const char* name;
    std::string text;
    std::string message;  // the whole error text, position included
    friend void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }
};

class DbtProjectReject : public testing::TestWithParam<FailCase> {};

TEST_P(DbtProjectReject, FailsWithTheMessage) {
    const auto& c = GetParam();
    auto read = parse_dbt_project_text(c.text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DbtProjectReject,
    testing::Values(
        FailCase{"duplicate name", "name: a\nname: b\n", "duplicate field `name` at line 2 column 1"},
        FailCase{"name as a list", "name: [a]\n", "invalid type: sequence, expected a string at line 1 column 7"},
        FailCase{"model paths as a string", "model-paths: models\n",
                 "invalid type: string \"models\", expected a sequence at line 1 column 14"},
        FailCase{"model paths null", "model-paths: ~\n", "invalid type: null, expected a sequence at line 1 column 14"},
        FailCase{"document is a list", "- a\n",
                 "invalid type: sequence, expected struct DbtProjectFileContent at line 1 column 1"},
        FailCase{"models is a list", "models: [a]\n",
                 "invalid type: sequence, expected struct DbtProjectModelsBlock at line 1 column 9"},
        FailCase{"first-level group without value", "models:\n  shop:\n",
                 "invalid type: null, expected a map at line 2 column 8"},
        FailCase{"first-level setting without plus", "models:\n  materialized: view\n",
                 "invalid type: string \"view\", expected a map at line 2 column 17"},
        FailCase{"first-level schema a number", "models:\n  shop:\n    +schema: 5\n",
                 "Invalid type for '+schema', expected string or null, got Number(5) at line 3 column 14"},
        FailCase{"first-level database a boolean", "models:\n  shop:\n    +database: true\n",
                 "Invalid type for '+database', expected string or null, got Bool(true) at line 3 column 16"},
        FailCase{"first-level schema a list", "models:\n  shop:\n    +schema: [a, 1, {k: false}]\n",
                 "Invalid type for '+schema', expected string or null, got Sequence [String(\"a\"), Number(1), "
                 "Mapping {String(\"k\"): Bool(false)}] at line 3 column 14"},
        FailCase{"syntax error", "name: [a\n", "did not find expected ',' or ']' at line 2 column 1"}));

// The directory, not the file, is passed in; a valid file is read without any warning.
TEST(DbtProjectFile, ReadsTheFileOfTheDirectory) {
    test_support::TempTree tree;
    tree.file("dbt_project.yml", "name: shop\nmodel-paths: [models]\n");
    testing::internal::CaptureStderr();
    const auto read = parse_dbt_project_file_content(tree.root());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "shop");
}

TEST(DbtProjectFile, IsSilentWithoutARegularFile) {
    test_support::TempTree tree;
    // A directory named dbt_project.yml, like no entry at all, is not a regular file, so both
    // reads fail without printing anything.
    tree.dir("as_dir/dbt_project.yml");
    for (const auto& dir : {tree.root(), tree.path("as_dir")}) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(parse_dbt_project_file_content(dir));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

TEST(DbtProjectFile, WarnsAboutAnUnreadableOrInvalidFile) {
    test_support::TempTree tree;
    // 0xFF cannot start a UTF-8 sequence, so reading the text itself fails; the second file reads
    // fine but repeats a key.
    const auto bad_text = tree.file("bad_text/dbt_project.yml", "name: \xff\n");
    const auto bad_yaml = tree.file("bad_yaml/dbt_project.yml", "name: a\nname: b\n");
    struct Case {
        std::filesystem::path file;
        std::string expected;
    };
    // Both warnings name the file and carry the underlying error text; they differ only in the
    // verb before the path.
    const std::vector<Case> cases = {
        {bad_text, "⚠️ 警告: 无法读取 " + bad_text.string() +
                       ": stream did not contain valid UTF-8. 继续使用高级配置，不使用 dbt 项目信息。\n"},
        {bad_yaml, "⚠️ 警告: 无法解析 " + bad_yaml.string() +
                       ": duplicate field `name` at line 2 column 1. 继续使用高级配置，不使用 dbt 项目信息。\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        // Each failure yields no content, and its warning goes to stderr.
        EXPECT_FALSE(parse_dbt_project_file_content(c.file.parent_path()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    }
}

// The result is the file's model-paths as read, an explicit empty list included; models is used
// when the key is absent, when no file exists (none is never created) or when the file is invalid.
TEST(DbtModelPaths, AreTheFilesListAsReadOrModels) {
    test_support::TempTree tree;
    tree.file("listed/dbt_project.yml", "name: shop\nmodel-paths: [transform, marts/]\n");
    tree.file("empty/dbt_project.yml", "name: shop\nmodel-paths: []\n");
    tree.file("unset/dbt_project.yml", "name: shop\n");
    tree.file("invalid/dbt_project.yml", "model-paths: 3\n");
    EXPECT_EQ(dbt_model_paths(tree.path("listed")), (std::vector<std::string>{"transform", "marts/"}));
    EXPECT_EQ(dbt_model_paths(tree.path("empty")), std::vector<std::string>{});
    EXPECT_EQ(dbt_model_paths(tree.path("unset")), std::vector<std::string>{"models"});
    EXPECT_EQ(dbt_model_paths(tree.path("none")), std::vector<std::string>{"models"});
    testing::internal::CaptureStderr();
    // An invalid file also prints a warning, whose text is only checked to be non-empty.
    EXPECT_EQ(dbt_model_paths(tree.path("invalid")), std::vector<std::string>{"models"});
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

}  // namespace unit_dbt_utils_dbt_project_file_test
