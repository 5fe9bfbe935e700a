#include "commands/init/dbtignore.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace unit_commands_init_dbtignore_test {

namespace {

using kivi_cli::commands::init::dbtignore_patterns;
using kivi_cli::commands::init::dbtignore_with;
using kivi_cli::commands::init::yml_pattern_for;
using kivi_cli::commands::init::yml_patterns_for;
using Patterns = std::vector<std::string>;

TEST(DbtignorePatterns, AreTheTrimmedLinesThatAreNotBlank) {
    EXPECT_EQ(dbtignore_patterns(""), Patterns{});
    EXPECT_EQ(dbtignore_patterns("target/"), Patterns{"target/"});
    EXPECT_EQ(dbtignore_patterns("  models/**/*.yml \r\n\n\t\ntarget/\n"), (Patterns{"models/**/*.yml", "target/"}));
}

TEST(YmlPattern, FollowsTheModelPath) {
    EXPECT_EQ(yml_pattern_for("models"), "models/**/*.yml");
    EXPECT_EQ(yml_pattern_for("models/"), "models/**/*.yml");
    EXPECT_EQ(yml_pattern_for(" marts/ "), "marts/**/*.yml");
    EXPECT_EQ(yml_pattern_for("a/b//"), "a/b/**/*.yml");
    EXPECT_EQ(yml_pattern_for("/"), std::nullopt);
    EXPECT_EQ(yml_pattern_for(" // "), std::nullopt);
    EXPECT_EQ(yml_pattern_for("  "), std::nullopt);
}

TEST(YmlPattern, EachOnceInTheOrderOfTheModelPaths) {
    EXPECT_EQ(yml_patterns_for({" marts/ ", "models"}), (Patterns{"marts/**/*.yml", "models/**/*.yml"}));
    EXPECT_EQ(yml_patterns_for({"models", "/", "marts", "models/", " models"}),
              (Patterns{"models/**/*.yml", "marts/**/*.yml"}));
    EXPECT_EQ(yml_patterns_for({"/"}), Patterns{});
}

TEST(DbtignoreText, AppendsEachPatternOnALineOfItsOwn) {
    EXPECT_EQ(dbtignore_with("", {"models/**/*.yml"}), "models/**/*.yml\n");
    EXPECT_EQ(dbtignore_with("target/", {"models/**/*.yml"}), "target/\nmodels/**/*.yml\n");
    EXPECT_EQ(dbtignore_with("target/\n", {"a/**/*.yml", "b/**/*.yml"}), "target/\na/**/*.yml\nb/**/*.yml\n");
    EXPECT_EQ(dbtignore_with("target/\n\n", {"a/**/*.yml"}), "target/\n\na/**/*.yml\n");
}

}  // namespace

}  // namespace unit_commands_init_dbtignore_test
