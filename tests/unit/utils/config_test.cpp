/*
 * Exercises the project configuration type from parsing through saving and path resolution.
 * Table-driven tests pass YAML text to from_yaml and compare either the whole result or its
 * outermost error message, which includes the line and column. The load_from_dir tests give each
 * case a fresh temporary tree and capture stdout. Before comparing the printed notices, they
 * replace a {dir} placeholder with that tree's root. The load and save tests check round trips,
 * creation of parent folders and error chains, where outermost holds the added context and root
 * the underlying reason. The resolve tests check that sections, when present, replace the
 * top-level paths, and that each returned context pointer points into the config's own projects
 * vector.
 */
#include "utils/config.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/captured_output.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace unit_utils_config_test {

namespace {

namespace fs = std::filesystem;
using kivi_cli::utils::config::EffectivePath;
using kivi_cli::utils::config::KiviConfig;
using kivi_cli::utils::config::ProjectContext;
using test_support::captured_stdout;
using test_support::CurrentDir;
using test_support::TempTree;

using Strings = std::vector<std::string>;

// Default-constructs a KiviConfig and lets the lambda set fields. Each table entry then names only
// the fields it cares about, and every other field is compared at its default.
template <class F>
KiviConfig config(F edit) {
    KiviConfig c;
    edit(c);
    return c;
}

// Same pattern for one projects entry, used inside config lambdas to build nested sections.
template <class F>
ProjectContext section(F edit) {
    ProjectContext p;
    edit(p);
    return p;
}

// One from_yaml case. When expected is set, reading must succeed and equal it; otherwise error
// holds the exact outermost message.
struct ReadCase {
    std::string name;
    std::string yaml;
    std::optional<KiviConfig> expected;  // none: reading fails
    std::string error;
};

// The table covers the alias pairs, duplicate detection across an alias pair and within a section,
// and the difference between null or blank values (absent) and [] or '' (present). It also covers
// non-string scalars, skipped unknown keys, anchors, and type errors with their positions.
TEST(KiviConfigRead, KeysAliasesNullsAndErrors) {
    const std::vector<ReadCase> cases = {
        {"empty document", "", KiviConfig{}, ""},
        {"comments only", "# project file\n", KiviConfig{}, ""},
        {"every key",
         "data_source_name: pg\nschema: s\ndatabase: d\nexclude_files: ['*.tmp.yml']\nexclude_tags: [Nightly]\n"
         "model_paths: [models]\nsemantic_model_paths: [sem]\nprojects:\n  - name: p\n    schema: ps\n",
         config([](KiviConfig& c) {
             c.data_source_name = "pg";
             c.schema = "s";
             c.database = "d";
             c.exclude_files = Strings{"*.tmp.yml"};
             c.exclude_tags = Strings{"Nightly"};
             c.model_paths = Strings{"models"};
             c.semantic_model_paths = Strings{"sem"};
             c.projects = std::vector<ProjectContext>{section([](ProjectContext& p) {
                 p.name = "p";
                 p.schema = "ps";
             })};
         }),
         ""},
        {"second names", "dataset_id: s\nproject_id: d\nprojects:\n  - dataset_id: ps\n    project_id: pd\n",
         config([](KiviConfig& c) {
             // dataset_id and project_id fill schema and database, so the expected value uses only
             // the primary field names; the section shows the same mapping one level down.
             c.schema = "s";
             c.database = "d";
             c.projects = std::vector<ProjectContext>{section([](ProjectContext& p) {
                 p.schema = "ps";
                 p.database = "pd";
             })};
         }),
         ""},
        {"schema and dataset_id", "schema: a\ndataset_id: b\n", std::nullopt,
         "duplicate field `schema` at line 2 column 1"},
        {"dataset_id and schema", "dataset_id: a\nschema: b\n", std::nullopt,
         "duplicate field `schema` at line 2 column 1"},
        {"project_id and database in a section", "projects:\n  - project_id: a\n    database: b\n", std::nullopt,
         "duplicate field `database` at line 3 column 5"},
        {"key twice", "model_paths: [a]\nmodel_paths: [b]\n", std::nullopt,
         "duplicate field `model_paths` at line 2 column 1"},
        {"empty and null values are absent",
         "schema:\ndatabase: ~\ndata_source_name: null\nexclude_files:\nprojects:\n", KiviConfig{}, ""},
        {"empty list and empty string are present", "exclude_files: []\nschema: ''\nprojects: []\n",
         config([](KiviConfig& c) {
             // An explicit empty list or empty string counts as present, so this result differs
             // from KiviConfig{}, unlike the null and blank values in the previous case.
             c.exclude_files = Strings{};
             c.schema = "";
             c.projects = std::vector<ProjectContext>{};
         }),
         ""},
        {"any scalar as text", "schema: 2024\ndatabase: true\n", config([](KiviConfig& c) {
             // Non-string scalars are kept as their source text rather than rejected: a number and
             // a boolean both become strings.
             c.schema = "2024";
             c.database = "true";
         }),
         ""},
        {"unknown keys skipped", "version: 2\nextra: {a: [1, 2]}\nschema: s\n",
         config([](KiviConfig& c) { c.schema = "s"; }), ""},
        {"sections without name and empty entries", "projects:\n  -\n  - schema: s\n", config([](KiviConfig& c) {
             // A bare dash entry becomes a default ProjectContext, while an explicit null entry
             // ('section null') is rejected; entries keep their order.
             c.projects =
                 std::vector<ProjectContext>{ProjectContext{}, section([](ProjectContext& p) { p.schema = "s"; })};
         }),
         ""},
        {"anchors followed", "model_paths: &paths [a, b]\nsemantic_model_paths: *paths\n", config([](KiviConfig& c) {
             // The alias *paths repeats the anchored list, so both fields receive the same two
             // entries.
             c.model_paths = Strings{"a", "b"};
             c.semantic_model_paths = Strings{"a", "b"};
         }),
         ""},
        {"document a sequence", "- a\n", std::nullopt,
         "invalid type: sequence, expected struct KiviConfig at line 1 column 1"},
        {"document a scalar", "hello\n", std::nullopt,
         "invalid type: string \"hello\", expected struct KiviConfig at line 1 column 1"},
        {"section a scalar", "projects:\n  - shop\n", std::nullopt,
         "invalid type: string \"shop\", expected struct ProjectContext at line 2 column 5"},
        {"section null", "projects: [~]\n", std::nullopt,
         "invalid type: null, expected struct ProjectContext at line 1 column 12"},
        {"list a scalar", "model_paths: models\n", std::nullopt,
         "invalid type: string \"models\", expected a sequence at line 1 column 14"},
        {"list of lists", "model_paths: [[a]]\n", std::nullopt,
         "invalid type: sequence, expected a string at line 1 column 15"},
        {"string a map", "schema: {a: b}\n", std::nullopt, "invalid type: map, expected a string at line 1 column 9"},
    };
    // A fatal ASSERT returns from the whole test, so once a case has the wrong shape (success
    // versus failure), the later cases are not run.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = KiviConfig::from_yaml(c.yaml);
        if (c.expected) {
            ASSERT_TRUE(read.has_value()) << read.error().outermost();
            EXPECT_EQ(*read, *c.expected);
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error().outermost(), c.error);
        }
    }
}

// One load_from_dir scenario. out is the expected stdout, with {dir} replaced by the tree root
// before comparison. When error is set, loaded is not checked.
struct LoadCase {
    std::string name;
    std::optional<std::string> file;  // content of kiv.yml; none: no file
    bool loaded;                      // a configuration is given
    std::string error;                // when not empty, the load fails with it
    std::string out;
};

// Three outcomes are checked. A missing or whitespace-only file gives an empty optional plus a
// notice. A comment-only file gives a default config and prints nothing. Parse, UTF-8 and glob
// failures fail with prefixed messages. Only top-level settings are printed: in the every-setting
// case, semantic_model_paths and projects print no line. Lists are shown quoted, with inner quotes
// and backslashes escaped. A top-level glob error is reported before a section one, and a section
// without a name is called DefaultProjectContext.
TEST(KiviConfigLoadFromDir, OutcomesAndInformationLines) {
    const std::vector<LoadCase> cases = {
        {"no file", std::nullopt, false, "", "ℹ️  No kiv.yml found at {dir}, using default configuration.\n"},
        {"blank file", "  \n\n\t\n", false, "", "ℹ️  Found empty kiv.yml, using default configuration.\n"},
        {"comment only", "# nothing yet\n", true, "", ""},
        {"every setting printed",
         "data_source_name: pg\nschema: analytics\ndatabase: shop\nexclude_files: ['a/*', \"q\\\"b\\\\c\"]\n"
         "exclude_tags: []\nmodel_paths: [models]\nsemantic_model_paths: [sem]\nprojects: [{name: p}]\n",
         true, "",
         "ℹ️  Global Data source: pg\n"
         "ℹ️  Global Schema: analytics\n"
         "ℹ️  Global Database: shop\n"
         "ℹ️  Global Exclude file patterns: [\"a/*\", \"q\\\"b\\\\c\"]\n"
         "ℹ️  Global Exclude tags: []\n"
         "ℹ️  Global Model paths: [\"models\"]\n"},
        {"empty schema and empty dataset_id", "schema:\ndataset_id:\n", false,
         "Failed to parse kiv.yml: duplicate field `schema` at line 2 column 1", ""},
        {"schema with no value", "schema:\ndatabase: d\n", true, "", "ℹ️  Global Database: d\n"},
        {"not YAML", "schema: [a\n", false,
         "Failed to parse kiv.yml: did not find expected ',' or ']' at line 2 column 1", ""},
        {"bad top-level pattern wins over a bad section pattern",
         "schema: s\nexclude_files: [ok, 'a**']\nprojects:\n  - name: p\n    exclude_files: ['***']\n", false,
         "Invalid top-level glob pattern 'a**': Pattern syntax error near position 0: recursive wildcards must form a "
         "single path component",
         ""},
        {"bad section pattern named by the section",
         "projects:\n  - name: first\n  - name: shop\n    exclude_files: ['x/***']\n", false,
         "Invalid glob pattern 'x/***' in project 'shop': Pattern syntax error near position 4: wildcards are either "
         "regular `*` or recursive `**`",
         ""},
        {"bad pattern in a section without name", "projects:\n  - exclude_files: ['[a']\n", false,
         "Invalid glob pattern '[a' in project 'DefaultProjectContext': Pattern syntax error near position 0: invalid "
         "range pattern",
         ""},
        {"tags are not validated", "exclude_tags: ['***']\n", true, "", "ℹ️  Global Exclude tags: [\"***\"]\n"},
        {"not UTF-8", "schema: \xff\n", false, "Failed to read kiv.yml: stream did not contain valid UTF-8", ""},
    };
    // Each case gets its own TempTree, so no kiv.yml carries over. In the 'empty schema and empty
    // dataset_id' case, a key with no value still counts for duplicate detection even though it
    // reads as absent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        if (c.file) tree.file("kiv.yml", *c.file);
        // Starts as a success holding an empty optional so that it exists before the capturing
        // lambda assigns the real outcome.
        platform::Result<std::optional<KiviConfig>> result = std::optional<KiviConfig>();
        // Capture wraps only the call, so only what load_from_dir prints is compared.
        const std::string out = captured_stdout([&] { result = KiviConfig::load_from_dir(tree.root()); });
        std::string expected_out = c.out;
        // Replaces the first {dir} with the root path, which differs on every run; the 5 is the
        // length of "{dir}".
        if (const auto at = expected_out.find("{dir}"); at != std::string::npos) {
            expected_out.replace(at, 5, tree.root().string());
        }
        EXPECT_EQ(out, expected_out);
        // The error field picks the branch. On success, loaded false means an empty optional (no
        // file or blank file) and true means a parsed config.
        if (!c.error.empty()) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().outermost(), c.error);
        } else {
            ASSERT_TRUE(result.has_value()) << result.error().outermost();
            EXPECT_EQ(result->has_value(), c.loaded);
        }
    }
}

// The notice names the directory exactly as passed ("."), not an absolute path.
TEST(KiviConfigLoadFromDir, NamesTheDirectoryAsPassedIn) {
    TempTree tree;
    // Makes the tree root the working directory for this scope, so "." refers to it.
    CurrentDir here(tree.root());
    std::optional<KiviConfig> loaded;
    // An ASSERT inside the lambda returns from the lambda only, so loaded stays empty and the
    // checks below still run.
    const std::string out = captured_stdout([&] {
        auto result = KiviConfig::load_from_dir(".");
        ASSERT_TRUE(result.has_value());
        loaded = *result;
    });
    EXPECT_EQ(out, "ℹ️  No kiv.yml found at ., using default configuration.\n");
    EXPECT_FALSE(loaded.has_value());
}

// A directory at the file's path is not treated as missing: no notice is printed, and the read
// fails with the OS reason.
TEST(KiviConfigLoadFromDir, ProjectFileThatIsADirectoryCannotBeRead) {
    TempTree tree;
    tree.dir("kiv.yml");
    platform::Result<std::optional<KiviConfig>> result = std::optional<KiviConfig>();
    const std::string out = captured_stdout([&] { result = KiviConfig::load_from_dir(tree.root()); });
    EXPECT_EQ(out, "");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().outermost(), "Failed to read kiv.yml: Is a directory (os error 21)");
}

// Unlike load_from_dir, load prints nothing, turns a blank file into KiviConfig{} rather than an
// empty optional, and keeps a glob pattern that load_from_dir rejects.
TEST(KiviConfigLoad, ReadsWithoutPrintingOrValidating) {
    TempTree tree;
    const fs::path blank = tree.file("blank.yml", "   \n");
    const fs::path bad_pattern = tree.file("bad.yml", "exclude_files: ['a**']\n");
    const std::string out = captured_stdout([&] {
        auto empty = KiviConfig::load(blank);
        ASSERT_TRUE(empty.has_value());
        EXPECT_EQ(*empty, KiviConfig{});
        auto loaded = KiviConfig::load(bad_pattern);
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->exclude_files, Strings{"a**"});
    });
    EXPECT_EQ(out, "");
}

// The outermost message names the path and says whether the bytes could not be read or could not
// be parsed; root holds the OS or YAML reason.
TEST(KiviConfigLoad, FailuresCarryTheirContext) {
    TempTree tree;
    // path only builds the name and creates no file, so load meets a missing file.
    const fs::path missing = tree.path("missing.yml");
    const fs::path broken = tree.file("broken.yml", "- a\n");
    auto unread = KiviConfig::load(missing);
    ASSERT_FALSE(unread.has_value());
    EXPECT_EQ(unread.error().outermost(), "Failed to read KivAI configuration from " + missing.string());
    EXPECT_EQ(unread.error().root(), "No such file or directory (os error 2)");
    auto unparsed = KiviConfig::load(broken);
    ASSERT_FALSE(unparsed.has_value());
    EXPECT_EQ(unparsed.error().outermost(), "Failed to parse KivAI configuration from " + broken.string());
    EXPECT_EQ(unparsed.error().root(), "invalid type: sequence, expected struct KiviConfig at line 1 column 1");
}

// The source uses alias names, a shuffled key order, an unknown key and an empty section. The
// output uses the primary names in the order the expected text shows and drops the unknown key and
// absent fields. It keeps empty lists, writes non-empty lists in block style and writes the empty
// section as {}.
TEST(KiviConfigSave, WritesPresentKeysUnderTheirOwnNamesInOrder) {
    TempTree tree;
    const fs::path source = tree.file("source.yml",
                                      "projects:\n  - semantic_model_paths: [sem]\n    name: shop\n    project_id: pd\n"
                                      "    exclude_tags: []\n  -\n"
                                      "unknown: 1\nmodel_paths: []\ndataset_id: analytics\ndata_source_name: pg\n");
    auto loaded = KiviConfig::load(source);
    ASSERT_TRUE(loaded.has_value());
    const fs::path target = tree.path("kiv.yml");
    ASSERT_TRUE(loaded->save(target).has_value());
    const std::string expected =
        "data_source_name: pg\n"
        "schema: analytics\n"
        "model_paths: []\n"
        "projects:\n"
        "  - database: pd\n"
        "    exclude_tags: []\n"
        "    name: shop\n"
        "    semantic_model_paths:\n"
        "      - sem\n"
        "  - {}\n";
    // Reading the saved file back gives an equal config, so only the unknown key is lost.
    auto written = KiviConfig::load(target);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, *loaded);
    EXPECT_EQ(loaded->to_yaml().value_or(""), expected);
    // A config with nothing set serialises as an empty flow map.
    EXPECT_EQ(KiviConfig{}.to_yaml().value_or(""), "{}\n");
}

// A bare file name has no parent to create and is saved relative to the working directory. A
// nested target gets its missing folders created.
TEST(KiviConfigSave, CreatesMissingParentsAndNothingForABareName) {
    TempTree tree;
    {
        CurrentDir here(tree.root());
        // The scope ends CurrentDir before the check below, which uses the absolute tree path.
        ASSERT_TRUE(config([](KiviConfig& c) { c.schema = "s"; }).save("kiv.yml").has_value());
    }
    EXPECT_TRUE(fs::is_regular_file(tree.path("kiv.yml")));
    const fs::path deep = tree.path("one/two/kiv.yml");
    ASSERT_TRUE(KiviConfig{}.save(deep).has_value());
    EXPECT_TRUE(fs::is_regular_file(deep));
    auto back = KiviConfig::load(deep);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, KiviConfig{});
}

// The parent path is a regular file, so creating it as a folder fails; the message names that
// parent with the OS reason. Saving onto an existing directory fails at the write step and names
// the target.
TEST(KiviConfigSave, FailuresCarryTheirContextAndKeepTheOldFile) {
    TempTree tree;
    tree.file("plain", "x");
    const fs::path under_file = tree.path("plain/kiv.yml");
    auto no_parent = KiviConfig{}.save(under_file);
    ASSERT_FALSE(no_parent.has_value());
    EXPECT_EQ(no_parent.error().outermost(), "Failed to create parent directory for kiv.yml at " +
                                                 tree.path("plain").string() + ": File exists (os error 17)");

    const fs::path dir_target = tree.dir("taken");
    auto onto_dir = KiviConfig{}.save(dir_target);
    ASSERT_FALSE(onto_dir.has_value());
    EXPECT_EQ(onto_dir.error().outermost(),
              "Failed to write KivAI configuration to " + dir_target.string() + ": Is a directory (os error 21)");
}

// Modes given to chmod for the project folder and for the existing kiv.yml before the save
// attempt.
struct UnwritableCase {
    const char* name;
    mode_t folder_mode;
    mode_t file_mode;
};

// Where permissions forbid the write, the user reads why; the old file stays.
TEST(KiviConfigSave, APermissionFailureNamesTheSystemsReason) {
    // A read-only folder blocks the save even though the file itself is writable. A read-only file
    // in a writable folder blocks it too.
    for (const UnwritableCase& c : {
             UnwritableCase{"read-only folder", 0555, 0666},
             UnwritableCase{"read-only file", 0777, 0444},
         }) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        const fs::path folder = tree.dir("project");
        const fs::path file = tree.file("project/kiv.yml", "schema: old\n");
        ::chmod(file.c_str(), c.file_mode);
        ::chmod(folder.c_str(), c.folder_mode);
        // Runs the save without privileges, because permission bits do not stop a privileged user.
        // The outcome comes back as a string, and an empty result means privileges could not be
        // dropped, so the case is skipped.
        const auto seen = test_support::run_unprivileged([&] {
            auto saved = config([](KiviConfig& k) { k.schema = "new"; }).save(file);
            return saved ? std::string("saved") : saved.error().outermost();
        });
        ::chmod(folder.c_str(), 0755);
        if (!seen) GTEST_SKIP() << "cannot drop privileges";
        EXPECT_EQ(*seen,
                  "Failed to write KivAI configuration to " + file.string() + ": Permission denied (os error 13)");
        const auto kept = KiviConfig::load(file);
        ASSERT_TRUE(kept.has_value());
        EXPECT_EQ(kept->schema, "old");
    }
}

// clone gives an independent copy: renaming a section in the copy leaves the original's section
// unchanged.
TEST(KiviConfigClone, CopiesEveryField) {
    const KiviConfig original = config([](KiviConfig& c) {
        c.schema = "s";
        c.exclude_files = Strings{"a"};
        c.projects = std::vector<ProjectContext>{section([](ProjectContext& p) { p.name = "p"; })};
    });
    KiviConfig copy = original.clone();
    EXPECT_EQ(copy, original);
    (*copy.projects)[0].name = "changed";
    EXPECT_EQ(*(*original.projects)[0].name, "p");
}

// Each pair gives a resolved path string and the index of the section it came from, or nullopt for
// the top level, where context is nullptr.
struct ResolveCase {
    std::string name;
    KiviConfig config;
    std::vector<std::pair<std::string, std::optional<std::size_t>>> expected;  // path, index of the section
};

// Relative entries are joined to the base and folded, while absolute ones are kept. Any projects
// list, even an empty one, replaces the top-level model_paths. Sections without model_paths add
// nothing, but the expected index still counts them. For example, '../up/./m' under '/base' folds
// to '/up/m'.
TEST(KiviConfigResolve, SectionsFirstThenTopLevel) {
    const std::vector<ResolveCase> cases = {
        {"nothing", KiviConfig{}, {}},
        {"top level",
         config([](KiviConfig& c) {
             c.model_paths = Strings{"models", "/abs/m"};
         }),
         {{"/base/models", std::nullopt}, {"/abs/m", std::nullopt}}},
        {"empty projects hide the top level",
         config([](KiviConfig& c) {
             c.model_paths = Strings{"models"};
             c.projects = std::vector<ProjectContext>{};
         }),
         {}},
        {"sections in order, those without paths skipped",
         config([](KiviConfig& c) {
             c.model_paths = Strings{"top"};
             c.projects = std::vector<ProjectContext>{
                 section([](ProjectContext& p) {
                     p.model_paths = Strings{"/abs/dir", "../up/./m"};
                 }),
                 ProjectContext{},
                 section([](ProjectContext& p) { p.model_paths = Strings{"b"}; }),
             };
         }),
         {{"/abs/dir", 0}, {"/up/m", 0}, {"/base/b", 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The config is const and its projects vector is never changed, so the context pointers
        // compared below stay valid.
        const std::vector<EffectivePath> got = c.config.resolve_effective_model_paths("/base");
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].path.string(), c.expected[i].first);
            if (c.expected[i].second) {
                // Compares identity: context must point at that very element of c.config.projects.
                EXPECT_EQ(got[i].context, &(*c.config.projects)[*c.expected[i].second]);
            } else {
                EXPECT_EQ(got[i].context, nullptr);
            }
        }
    }
}

// With sections present, the top-level semantic_model_paths is ignored and model_paths play no
// part. A relative base stays relative: 'base' plus 'sem' gives 'base/sem'.
TEST(KiviConfigResolve, SemanticModelPathsFollowTheSameRules) {
    const KiviConfig c = config([](KiviConfig& k) {
        k.model_paths = Strings{"models"};
        k.semantic_model_paths = Strings{"top"};
        k.projects = std::vector<ProjectContext>{section([](ProjectContext& p) {
            p.name = "shop";
            p.semantic_model_paths = Strings{"sem"};
        })};
    });
    const auto got = c.resolve_effective_semantic_model_paths("base");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].path.string(), "base/sem");
    EXPECT_EQ(got[0].context, &(*c.projects)[0]);
    EXPECT_EQ(KiviConfig{}.resolve_effective_semantic_model_paths("base").size(), 0u);
}

// A section's place: its semantic-model directories when it lists any, else
// its model directories (beside the SQL files); the top level's the same way
// when there are no sections.
TEST(KiviConfigResolve, ModelPlacesFollowTheOneRule) {
    using Kind = kivi_cli::utils::config::ModelPlace::Kind;
    // Expected places: one from section 0, whose empty semantic list falls back to its model
    // directory; two from section 1; none from the empty section 2. The top-level semantic entry
    // is ignored because sections exist.
    const KiviConfig sections = config([](KiviConfig& k) {
        k.semantic_model_paths = Strings{"ignored_with_sections"};
        k.projects = std::vector<ProjectContext>{
            section([](ProjectContext& p) {
                p.model_paths = Strings{"models/marts"};
                p.semantic_model_paths = Strings{};
            }),
            section([](ProjectContext& p) {
                p.model_paths = Strings{"models/staging"};
                p.semantic_model_paths = Strings{"sem/staging", "/abs"};
            }),
            ProjectContext{},
        };
    });
    const auto got = sections.resolve_model_places("base");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].path.string(), "base/models/marts");
    EXPECT_EQ(got[0].kind, Kind::beside_sql);
    EXPECT_EQ(got[0].context, &(*sections.projects)[0]);
    EXPECT_EQ(got[1].path.string(), "base/sem/staging");
    // entry keeps the text as written, while path holds the joined result.
    EXPECT_EQ(got[1].entry, "sem/staging");
    EXPECT_EQ(got[1].kind, Kind::semantic_model_directory);
    EXPECT_EQ(got[2].path.string(), "/abs");
    EXPECT_EQ(got[2].context, &(*sections.projects)[1]);

    // Without sections, the top level makes the same choice: semantic_model_paths wins over
    // model_paths, giving one place with no context.
    const KiviConfig top = config([](KiviConfig& k) {
        k.model_paths = Strings{"models"};
        k.semantic_model_paths = Strings{"semantic_models"};
    });
    const auto top_places = top.resolve_model_places("base");
    ASSERT_EQ(top_places.size(), 1u);
    EXPECT_EQ(top_places[0].path.string(), "base/semantic_models");
    EXPECT_EQ(top_places[0].context, nullptr);
    EXPECT_EQ(KiviConfig{}.resolve_model_places("base").size(), 0u);
}

// Paths are folded; the entries stay as kiv.yml holds them.
TEST(KiviConfigResolve, PlacesAreFoldedAndTheirEntriesKeptAsWritten) {
    // Folding is lexical. 'sm/./x/../' keeps its trailing separator as '/w/proj/sm/', '..' may
    // climb above the base as in '/w/out', and 'models/../models' folds back to 'models'.
    const KiviConfig c = config([](KiviConfig& k) {
        k.projects = std::vector<ProjectContext>{
            section([](ProjectContext& p) {
                p.model_paths = Strings{"models/../models"};
                p.semantic_model_paths = Strings{"sm/./x/../", "models/../../out"};
            }),
        };
    });
    const auto places = c.resolve_model_places("/w/proj");
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].path.native(), "/w/proj/sm/");
    EXPECT_EQ(places[0].entry, "sm/./x/../");
    EXPECT_EQ(places[1].path.native(), "/w/out");
    EXPECT_EQ(places[1].entry, "models/../../out");
    const auto models = c.resolve_effective_model_paths("/w/proj");
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(models[0].path.native(), "/w/proj/models");
}

}  // namespace

}  // namespace unit_utils_config_test
