/*
 * Tests semantic_model_path, which picks where the YAML for a dbt SQL file is written, given the
 * SQL file, an optional base folder, the project folder "/p" and the model paths. Without a base,
 * the YAML sits beside the SQL file, with only its last extension replaced. With a base, the
 * file's folders below the first model path that holds it are recreated under the base. If the
 * base already holds the SQL file, the file keeps its place below the base. A leading folder equal
 * to the base's last component is used only once.
 */
#include "generation/model_file_place.hpp"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace unit_generation_model_file_place_test {

namespace {

using kivi_cli::generation::semantic_model_path;

// base is nullopt when no base folder is given. expected is the whole resulting path, compared as
// a native string.
struct OutputCase {
    const char* name;
    std::string sql_file;
    std::optional<std::string> base;
    std::vector<std::string> model_paths;
    std::string expected;
    friend void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }
};

class SemanticModelPath : public testing::TestWithParam<OutputCase> {};

TEST_P(SemanticModelPath, PlacesTheFile) {
    const auto& c = GetParam();
    // Turns the optional string into the optional path that semantic_model_path takes.
    const std::optional<std::filesystem::path> base =
        c.base ? std::optional<std::filesystem::path>(*c.base) : std::nullopt;
    // Comparing native() strings checks the exact spelling, so the cases with a trailing slash on
    // the base show that no doubled separator appears.
    EXPECT_EQ(semantic_model_path(c.sql_file, base, "/p", c.model_paths).native(), c.expected);
}

// "repeated folder dropped": the base ends in staging and the relative part starts with staging,
// so staging appears once. The stem of staging.sql is not a folder, so nothing is dropped and the
// result is /p/staging/staging.yml. A base beside the file's folder, such as
// /p/models/staging/other, does not hold the file, so the whole part below models (staging/tmp)
// goes under it. A file under no model path, outside the project, or spelled with ".." out of its
// folder keeps only its name under the base. Model path entries are folded first, so
// "models/../../q/models" reaches /q/models from /p.
INSTANTIATE_TEST_SUITE_P(
    Cases, SemanticModelPath,
    testing::Values(
        OutputCase{"beside", "/p/models/staging/orders.sql", std::nullopt, {"models"}, "/p/models/staging/orders.yml"},
        OutputCase{"beside keeps inner dots",
                   "/p/models/orders.daily.sql",
                   std::nullopt,
                   {"models"},
                   "/p/models/orders.daily.yml"},
        OutputCase{"below a base",
                   "/p/models/staging/orders.sql",
                   "/p/semantic",
                   {"models"},
                   "/p/semantic/staging/orders.yml"},
        OutputCase{"repeated folder dropped",
                   "/p/models/staging/orders.sql",
                   "/p/semantic/staging",
                   {"models"},
                   "/p/semantic/staging/orders.yml"},
        OutputCase{"base with a trailing slash",
                   "/p/models/staging/orders.sql",
                   "/p/semantic/staging/",
                   {"models"},
                   "/p/semantic/staging/orders.yml"},
        OutputCase{"a lone file name is never dropped",
                   "/p/models/staging.sql",
                   "/p/staging",
                   {"models"},
                   "/p/staging/staging.yml"},
        OutputCase{"first model path that holds the file",
                   "/p/marts/core/orders.sql",
                   "/p/sem",
                   {"models", "marts"},
                   "/p/sem/core/orders.yml"},
        OutputCase{"whole components only", "/p/models_v2/orders.sql", "/p/sem", {"models"}, "/p/sem/orders.yml"},
        OutputCase{"base inside the model path",
                   "/p/models/staging/daily/orders.sql",
                   "/p/models/staging",
                   {"models"},
                   "/p/models/staging/daily/orders.yml"},
        OutputCase{"under no model path", "/p/other/orders.daily.sql", "/p/sem", {"models"}, "/p/sem/orders.daily.yml"},
        OutputCase{
            "base under the model path", "/p/models/orders.sql", "/p/models", {"models"}, "/p/models/orders.yml"},
        OutputCase{"no model paths", "/p/models/a/orders.sql", "/p/sem", {}, "/p/sem/orders.yml"},
        // A base that holds the SQL file keeps the file's place below it, at any depth.
        OutputCase{"base two levels below the model path",
                   "/p/models/staging/tmp/orders.sql",
                   "/p/models/staging/tmp",
                   {"models"},
                   "/p/models/staging/tmp/orders.yml"},
        OutputCase{"base two levels below, file deeper",
                   "/p/models/staging/tmp/daily/orders.sql",
                   "/p/models/staging/tmp",
                   {"models"},
                   "/p/models/staging/tmp/daily/orders.yml"},
        OutputCase{"base holding the file with a trailing slash",
                   "/p/models/staging/tmp/orders.sql",
                   "/p/models/staging/tmp/",
                   {"models"},
                   "/p/models/staging/tmp/orders.yml"},
        OutputCase{"base outside every model path holding the file",
                   "/p/sql/orders.sql",
                   "/p/sql",
                   {"models"},
                   "/p/sql/orders.yml"},
        OutputCase{"base beside the file's folder",
                   "/p/models/staging/tmp/orders.sql",
                   "/p/models/staging/other",
                   {"models"},
                   "/p/models/staging/other/staging/tmp/orders.yml"},
        // Model paths are compared folded; a ".." in the file's path never leads out of the base.
        OutputCase{"model path with dots",
                   "/p/models/staging/orders.sql",
                   "/p/sem",
                   {"./models/../models/"},
                   "/p/sem/staging/orders.yml"},
        OutputCase{"model path climbing to a sibling",
                   "/q/models/staging/orders.sql",
                   "/p/sem",
                   {"models/../../q/models"},
                   "/p/sem/staging/orders.yml"},
        OutputCase{
            "a file outside the project", "/q/models/staging/orders.sql", "/p/sem", {"models"}, "/p/sem/orders.yml"},
        OutputCase{"a file spelled with .. out of the model path",
                   "/p/models/../../q/staging/orders.sql",
                   "/p/sem",
                   {"models"},
                   "/p/sem/orders.yml"},
        OutputCase{"a file spelled with .. out of the base",
                   "/p/sem/../../q/orders.sql",
                   "/p/sem",
                   {"models"},
                   "/p/sem/orders.yml"}));

}  // namespace

}  // namespace unit_generation_model_file_place_test
