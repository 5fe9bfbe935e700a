/*
 * Tests the pure helpers that turn model files into .dbtignore entries. dbtignore_known_lines
 * reads the lines already present. path_below_model_paths gives a file's project-relative path,
 * but only when it lies under one of the model paths. dbtignore_line_for turns that relative path
 * into one escaped, anchored pattern. dbtignore_with appends new patterns to the existing text.
 * None of these functions touches the file system; each takes and returns strings.
 */
#include "commands/init/dbtignore.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace unit_commands_init_dbtignore_test {

namespace {

using kivi_cli::commands::init::dbtignore_known_lines;
using kivi_cli::commands::init::dbtignore_line_for;
using kivi_cli::commands::init::dbtignore_with;
using kivi_cli::commands::init::path_below_model_paths;
using Lines = std::vector<std::string>;

// Each non-blank line is kept as written minus the line ending, plus a trimmed copy when trimming
// changes it. For example, "  models/a.yml \r" yields "  models/a.yml " and "models/a.yml", and
// the tab-only line yields nothing.
TEST(DbtignoreKnownLines, AreTheLinesAsWrittenAndTrimmed) {
    EXPECT_EQ(dbtignore_known_lines(""), Lines{});
    EXPECT_EQ(dbtignore_known_lines("target/"), Lines{"target/"});
    EXPECT_EQ(dbtignore_known_lines("  models/a.yml \r\n\n\t\ntarget/\nb\\ \n"),
              (Lines{"  models/a.yml ", "models/a.yml", "target/", "b\\ ", "b\\"}));
}

struct BelowCase {
    const char* name;
    std::string file;
    std::string project_dir;
    Lines model_paths;
    std::optional<std::string> expected;
    friend void PrintTo(const BelowCase& c, std::ostream* os) { *os << c.name; }
};

class PathBelowModelPaths : public testing::TestWithParam<BelowCase> {};

// The result is relative to project_dir, even when the matching model path is written with a
// trailing slash or as ".".
TEST_P(PathBelowModelPaths, IsRelativeToTheProject) {
    const auto& c = GetParam();
    EXPECT_EQ(path_below_model_paths(c.file, c.project_dir, c.model_paths), c.expected);
}

// A model path must match whole components, so models does not match models_v2. Model paths that
// lie outside the project, whether absolute or reached through .., give nullopt even when the file
// is under them.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathBelowModelPaths,
    testing::Values(
        BelowCase{"below models", "/p/models/staging/a.yml", "/p", {"models"}, "models/staging/a.yml"},
        BelowCase{"below the second path", "/p/transform/a.yml", "/p", {"models", "transform/"}, "transform/a.yml"},
        BelowCase{"outside every model path", "/p/semantic/a.yml", "/p", {"models"}, std::nullopt},
        BelowCase{"whole components only", "/p/models_v2/a.yml", "/p", {"models"}, std::nullopt},
        BelowCase{"no model paths", "/p/models/a.yml", "/p", {}, std::nullopt},
        BelowCase{"relative project folder", "shop/models/a.yml", "shop", {"models"}, "models/a.yml"},
        BelowCase{"the project itself as model path", "/p/a.yml", "/p", {"."}, "a.yml"},
        BelowCase{"model path outside the project", "/shared/models/a.yml", "/p", {"/shared/models"}, std::nullopt},
        BelowCase{"reached through ..", "/p/../shared/a.yml", "/p", {"../shared"}, std::nullopt}));

struct LineCase {
    const char* name;
    std::string relative;
    std::optional<std::string> expected;
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class DbtignoreLine : public testing::TestWithParam<LineCase> {};

// The pattern must match only this file, so characters with pattern meaning are escaped.
TEST_P(DbtignoreLine, MatchesTheFileAlone) {
    const auto& c = GetParam();
    EXPECT_EQ(dbtignore_line_for(c.relative), c.expected);
}

// *, ?, [ and backslash are escaped anywhere in the path; # and ! are escaped only at the start.
// Each trailing blank is escaped, inner blanks are not, and a name with no folder is anchored with
// a leading slash, which then keeps a leading # from needing escape. A line feed or carriage
// return gives nullopt because one line cannot hold it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbtignoreLine,
    testing::Values(LineCase{"plain", "models/staging/stg_orders.yml", "models/staging/stg_orders.yml"},
                    LineCase{"wildcards and backslash", "models/a*b?c[d]\\e.yml", "models/a\\*b\\?c\\[d]\\\\e.yml"},
                    LineCase{"leading hash", "#models/a.yml", "\\#models/a.yml"},
                    LineCase{"leading bang", "!models/a.yml", "\\!models/a.yml"},
                    LineCase{"hash and bang further in", "models/#a!.yml", "models/#a!.yml"},
                    LineCase{"trailing blanks", "models/a.yml \t ", "models/a.yml\\ \\\t\\ "},
                    LineCase{"inner blank", "models/my model.yml", "models/my model.yml"},
                    LineCase{"top-level name anchored", "a.yml", "/a.yml"},
                    LineCase{"top-level name with a hash", "#a.yml", "/#a.yml"},
                    LineCase{"line feed", "models/a\n!b.yml", std::nullopt},
                    LineCase{"carriage return", "models/a\r.yml", std::nullopt}));

// A newline is added after existing text that lacks one, blank lines already there are kept, and
// each appended pattern ends with its own newline.
TEST(DbtignoreText, AppendsEachLineOnALineOfItsOwn) {
    EXPECT_EQ(dbtignore_with("", {"models/a.yml"}), "models/a.yml\n");
    EXPECT_EQ(dbtignore_with("target/", {"models/a.yml"}), "target/\nmodels/a.yml\n");
    EXPECT_EQ(dbtignore_with("target/\n", {"a/x.yml", "b/y.yml"}), "target/\na/x.yml\nb/y.yml\n");
    EXPECT_EQ(dbtignore_with("target/\n\n", {"a/x.yml"}), "target/\n\na/x.yml\n");
}

}  // namespace

}  // namespace unit_commands_init_dbtignore_test
