/*
 * Tests generated_model_path, which decides where the semantic-model YAML for a SQL file goes. It
 * takes the file, an optional output base, the project root that relative dbt paths are joined to,
 * and a callback that yields dbt's model paths. Without a base the YAML sits beside the SQL file,
 * and under the base it keeps its place. Otherwise the file's path below the first dbt model path
 * holding it is rebuilt under the base, and a file under none of them lands directly in the base.
 * Only the last extension is swapped.
 */
#include "commands/init/generated_model_path.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace unit_commands_init_generated_model_path_test {

namespace {

using kivi_cli::commands::init::generated_model_path;

struct PathCase {
    const char* name;
    std::string sql_file;
    std::optional<std::string> base;
    std::vector<std::string> dbt_model_paths;
    std::string expected;
    // PrintTo gives gtest the case's name, so a failing case is identified by that name.
    friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
};

class GeneratedModelPath : public testing::TestWithParam<PathCase> {};

TEST_P(GeneratedModelPath, PlacesTheFile) {
    const auto& c = GetParam();
    // The base is kept as a string in the case table and turned into a path here, so nullopt stays
    // nullopt.
    const std::optional<std::filesystem::path> base =
        c.base ? std::optional<std::filesystem::path>(*c.base) : std::nullopt;
    // native() compares the exact string, so a doubled or trailing slash in the result would show
    // up as a mismatch.
    EXPECT_EQ(generated_model_path(c.sql_file, base, "/p", [&] { return c.dbt_model_paths; }).native(), c.expected);
}

// Trace of 'the first dbt model path that holds it': /p/marts/core/orders.sql lies under /p/marts,
// the first of models, marts and marts/core to contain it, so core/orders.sql is placed under
// /p/sem. In 'whole components only', models_v2 does not count as under models.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeneratedModelPath,
    testing::Values(
        PathCase{"beside", "/p/models/staging/orders.sql", std::nullopt, {"models"}, "/p/models/staging/orders.yml"},
        PathCase{
            "beside keeps inner dots", "/p/models/orders.daily.sql", std::nullopt, {}, "/p/models/orders.daily.yml"},
        PathCase{"under the base: the same place",
                 "/p/models/staging/orders.sql",
                 "/p/models",
                 {"elsewhere"},
                 "/p/models/staging/orders.yml"},
        PathCase{"under a base given with a trailing slash",
                 "/p/models/orders.sql",
                 "/p/models/",
                 {},
                 "/p/models/orders.yml"},
        PathCase{"below a dbt model path",
                 "/p/models/staging/orders.sql",
                 "/p/semantic",
                 {"models"},
                 "/p/semantic/staging/orders.yml"},
        PathCase{"a folder repeated from the base stays",
                 "/p/models/staging/orders.sql",
                 "/p/semantic/staging",
                 {"models"},
                 "/p/semantic/staging/staging/orders.yml"},
        PathCase{"the first dbt model path that holds it",
                 "/p/marts/core/orders.sql",
                 "/p/sem",
                 {"models", "marts", "marts/core"},
                 "/p/sem/core/orders.yml"},
        PathCase{"whole components only", "/p/models_v2/orders.sql", "/p/sem", {"models"}, "/p/sem/orders.yml"},
        PathCase{"under neither", "/p/other/orders.daily.sql", "/p/sem", {"models"}, "/p/sem/orders.daily.yml"},
        PathCase{"no dbt model paths", "/p/models/a/orders.sql", "/p/sem", {}, "/p/sem/orders.yml"}));

TEST(GeneratedModelPathReads, DbtModelPathsOnlyWhenTheFileIsUnderNeitherBase) {
    // Counts how often the dbt model paths are asked for.
    int reads = 0;
    const auto model_paths = [&reads] {
        ++reads;
        return std::vector<std::string>{"models"};
    };
    generated_model_path("/p/models/a.sql", std::nullopt, "/p", model_paths);
    generated_model_path("/p/models/a.sql", std::filesystem::path("/p/models"), "/p", model_paths);
    // One file has no base and the other is already under its base, so neither call needs dbt's
    // paths.
    EXPECT_EQ(reads, 0);
    generated_model_path("/p/models/a.sql", std::filesystem::path("/p/sem"), "/p", model_paths);
    // Under /p/sem the file is under neither base, so dbt's paths are read exactly once.
    EXPECT_EQ(reads, 1);
}

}  // namespace

}  // namespace unit_commands_init_generated_model_path_test
