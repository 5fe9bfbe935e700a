/*
 * Tests how a kivi config is split into project contexts and how files are placed by them.
 * generation_contexts lists the contexts to generate for. owning_context picks the context a SQL
 * file belongs to. entry_start folds a model path entry against the project folder. context_place
 * gives a context's output folder. The owning cases fold entries with dots and climbs the same way
 * the entry_start cases do, matching by whole components and matching pattern entries one folder
 * at a time.
 */
#include "generation/project_contexts.hpp"

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace unit_generation_project_contexts_test {

namespace {

using kivi_cli::generation::context_place;
using kivi_cli::generation::generation_contexts;
using kivi_cli::generation::owning_context;
using kivi_cli::utils::config::KiviConfig;
using kivi_cli::utils::config::ProjectContext;
using Paths = std::vector<std::string>;

// Builds a context with only model_paths set; nullopt stands for a context without the list.
ProjectContext with_model_paths(std::optional<Paths> model_paths) {
    ProjectContext context;
    context.model_paths = std::move(model_paths);
    return context;
}

// With a projects list, each section becomes a context as written, and a section without
// model_paths does not inherit the top-level list. Without a projects list, the top-level lists
// form a single context, but the top-level schema is not carried into it. An empty projects list
// gives one default ProjectContext.
TEST(GenerationContexts, AreTheSectionsOrTheTopLevelLists) {
    auto config = KiviConfig::from_yaml(
        "schema: top\nmodel_paths: [models]\nsemantic_model_paths: [semantic]\n"
        "projects:\n  - name: marts\n    model_paths: [models/marts]\n  - name: staging\n");
    ASSERT_TRUE(config);
    const auto sections = generation_contexts(*config);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].name, "marts");
    EXPECT_EQ(sections[1].name, "staging");
    EXPECT_EQ(sections[1].model_paths, std::nullopt);  // the top-level list is not taken

    config->projects.reset();
    const auto top_level = generation_contexts(*config);
    ASSERT_EQ(top_level.size(), 1u);
    EXPECT_EQ(top_level[0].model_paths, Paths{"models"});
    EXPECT_EQ(top_level[0].semantic_model_paths, Paths{"semantic"});
    EXPECT_EQ(top_level[0].schema, std::nullopt);

    config->projects.emplace();
    EXPECT_EQ(generation_contexts(*config), std::vector<ProjectContext>{ProjectContext{}});
}

// contexts gives the model_paths of each context in order; expected is the index owning_context
// should return.
struct OwnerCase {
    const char* name;
    std::vector<std::optional<Paths>> contexts;  // the model_paths of each
    std::string sql_file;
    std::size_t expected;
    friend void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }
};

class OwningContext : public testing::TestWithParam<OwnerCase> {};

TEST_P(OwningContext, IsTheFirstThatHoldsTheFile) {
    const auto& c = GetParam();
    std::vector<ProjectContext> contexts;
    for (const auto& paths : c.contexts) contexts.push_back(with_model_paths(paths));
    // The project folder is "/p" for every case, so relative entries resolve below it.
    EXPECT_EQ(owning_context(contexts, c.sql_file, "/p"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwningContext,
    testing::Values(
        OwnerCase{"second context", {Paths{"models/marts"}, Paths{"models/staging"}}, "/p/models/staging/a.sql", 1},
        OwnerCase{
            "first of two that overlap", {Paths{"models"}, Paths{"models/staging"}}, "/p/models/staging/a.sql", 0},
        OwnerCase{"deeper one first", {Paths{"models/staging"}, Paths{"models"}}, "/p/models/staging/a.sql", 0},
        OwnerCase{"held by none: the first", {Paths{"models/marts"}, Paths{"models/staging"}}, "/p/other/a.sql", 0},
        OwnerCase{"whole components only", {Paths{"models/mart"}, Paths{"models"}}, "/p/models/marts/a.sql", 1},
        OwnerCase{"blank entries hold nothing", {Paths{" "}, Paths{"models"}}, "/p/models/a.sql", 1},
        OwnerCase{"no model paths", {std::nullopt, Paths{"models"}}, "/p/models/a.sql", 1},
        OwnerCase{"absolute entry", {Paths{"models"}, Paths{"/shared/sql"}}, "/shared/sql/a.sql", 1},
        OwnerCase{"pattern entry", {Paths{"models/marts"}, Paths{"models/*/a.sql"}}, "/p/models/staging/a.sql", 1},
        OwnerCase{"a pattern's star stays in its folder",
                  {Paths{"models/*.sql"}, Paths{"models"}},
                  "/p/models/staging/a.sql",
                  1},
        OwnerCase{"entry with dots", {Paths{"models/marts"}, Paths{"models/../models/./"}}, "/p/models/a.sql", 1},
        OwnerCase{"entry climbing to a sibling", {Paths{"models"}, Paths{"models/../../q/sql"}}, "/q/sql/a.sql", 1},
        OwnerCase{"pattern climbing to a sibling", {Paths{"models"}, Paths{"../q/*/a.sql"}}, "/q/sql/a.sql", 1},
        OwnerCase{"absolute entry with dots", {Paths{"models"}, Paths{"/shared/x/../sql"}}, "/shared/sql/a.sql", 1},
        OwnerCase{"a file spelled with .. out of the entry is not held by it",
                  {Paths{"other"}, Paths{"models"}},
                  "/p/models/../x/a.sql",
                  0}));

TEST(EntryStart, FoldsTheEntryAndStartsWhereItsDotsLead) {
    using kivi_cli::generation::entry_start;
    struct Case {
        std::string entry;
        std::string dir;
        std::string rest;
    };
    const std::vector<Case> cases = {
        {"models", "/p", "models"},
        {"models/", "/p", "models/"},
        {"models/../models", "/p", "models"},
        {"./models/*/a.sql", "/p", "models/*/a.sql"},
        {".", "/p", ""},
        {"models/..", "/p", ""},
        {"..", "/", ""},
        {"../q/models", "/", "q/models"},
        {"models/../../q/*.sql", "/", "q/*.sql"},
        {"/abs/x/../m", "/p", "/abs/m"},
    };
    for (const Case& c : cases) {
        const auto start = entry_start("/p", c.entry);
        EXPECT_EQ(start.dir.native(), c.dir) << c.entry;
        EXPECT_EQ(start.rest, c.rest) << c.entry;
    }
    // From /w/p, "../../q" climbs two levels to "/" and "../q" climbs one level to "/w".
    EXPECT_EQ(entry_start("/w/p", "../../q").dir.native(), "/");
    EXPECT_EQ(entry_start("/w/p", "../q").dir.native(), "/w");
}

// Returns nullopt when semantic_model_paths is absent or empty, or when its first entry is empty.
// Otherwise it returns only the first entry, resolved against the project folder: absolute entries
// are kept, dots are folded, and "../out" from /w/p gives /w/out.
TEST(ContextPlace, IsTheFirstSemanticModelPathOrBesideTheSqlFiles) {
    ProjectContext context;
    EXPECT_EQ(context_place(context, "/p"), std::nullopt);
    context.semantic_model_paths = Paths{};
    EXPECT_EQ(context_place(context, "/p"), std::nullopt);
    context.semantic_model_paths = Paths{""};
    EXPECT_EQ(context_place(context, "/p"), std::nullopt);
    context.semantic_model_paths = Paths{"semantic/marts", "other"};
    EXPECT_EQ(context_place(context, "/p"), std::filesystem::path("/p/semantic/marts"));
    context.semantic_model_paths = Paths{"/shared/semantic"};
    EXPECT_EQ(context_place(context, "/p"), std::filesystem::path("/shared/semantic"));
    context.semantic_model_paths = Paths{"sem/../semantic/./marts"};
    EXPECT_EQ(context_place(context, "/w/p"), std::filesystem::path("/w/p/semantic/marts"));
    context.semantic_model_paths = Paths{"../out"};
    EXPECT_EQ(context_place(context, "/w/p"), std::filesystem::path("/w/out"));
}

}  // namespace

}  // namespace unit_generation_project_contexts_test
