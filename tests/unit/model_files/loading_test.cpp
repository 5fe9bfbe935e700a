/*
 * Tests how model files are loaded. parse_model_file reads a single YAML file into a vector of
 * models and reports read, encoding and parse failures. resolve_model_configurations fills each
 * model's data source, schema and database from the model, then the project section, then the
 * top-level config, and stops at the first model it cannot resolve. get_sql_content_for_model
 * looks for the model's SQL file in candidate directories and otherwise produces a default query,
 * printing one line either way. The helpers build models, sections and configs with only the
 * fields under test, and lookup captures standard output so that the printed line can be checked.
 */
#include "model_files/loading.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/captured_output.hpp"
#include "support/temp_tree.hpp"
#include "support/unprivileged.hpp"

namespace unit_model_files_loading_test {

namespace {

namespace fs = std::filesystem;
using kivi_cli::model_files::get_sql_content_for_model;
using kivi_cli::model_files::ModelWithContext;
using kivi_cli::model_files::parse_model_file;
using kivi_cli::model_files::resolve_model_configurations;
using kivi_cli::utils::config::KiviConfig;
using kivi_cli::utils::config::ProjectContext;
using semantic_layer::models::Model;
using test_support::captured_stdout;
using test_support::TempTree;

using Strings = std::vector<std::string>;
using Text = std::optional<std::string>;

// A valid file yields exactly one model, carrying the fields it set.
TEST(ParseModelFile, OneModelPerFileOrAnError) {
    TempTree tree;
    const fs::path good = tree.file("orders.yml", "name: orders\nschema: s\n");
    const auto models = parse_model_file(good);
    ASSERT_TRUE(models.has_value());
    ASSERT_EQ(models->size(), 1u);
    EXPECT_EQ((*models)[0].name, "orders");
    EXPECT_EQ((*models)[0].schema, "s");

    struct Case {
        std::string name;
        std::string file;
        std::optional<std::string> content;  // none: no such file
        std::string error;                   // "{path}" stands for the file's path
    };
    // The missing-file and UTF-8 errors appear without the "Failed to parse model file" prefix.
    // Only errors from parsing carry that prefix and the path.
    const std::vector<Case> cases = {
        {"missing file", "missing.yml", std::nullopt, "No such file or directory (os error 2)"},
        {"not UTF-8", "latin1.yml", "name: caf\xe9\n", "stream did not contain valid UTF-8"},
        {"empty file", "empty.yml", "", "Failed to parse model file {path}: missing field `name` at line 1 column 1"},
        {"list of models", "list.yml", "- name: a\n- name: b\n",
         "Failed to parse model file {path}: invalid type: sequence, expected struct Model at line 1 column 1"},
        {"two documents", "two.yml", "name: a\n---\nname: b\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case with no content only gets a path under the tree, so the file does not exist when
        // it is parsed.
        const fs::path path = c.content ? tree.file(c.file, *c.content) : tree.path(c.file);
        const auto result = parse_model_file(path);
        ASSERT_FALSE(result.has_value());
        std::string expected = c.error;
        // The first "{path}" is six characters long and is replaced by the real temporary path,
        // which differs on each run.
        if (const auto at = expected.find("{path}"); at != std::string::npos) expected.replace(at, 6, path.string());
        // An empty expected text means that only the prefix is checked. Calling rfind(prefix, 0)
        // and getting 0 is a starts-with test, and the parser's message for a second document is
        // left unconstrained.
        if (expected.empty()) {
            EXPECT_EQ(result.error().outermost().rfind("Failed to parse model file " + path.string() + ": ", 0), 0u)
                << result.error().outermost();
        } else {
            EXPECT_EQ(result.error().outermost(), expected);
        }
    }
}

// Builds a model with only its name and the three location fields, each absent unless given.
Model model(std::string name, Text data_source = std::nullopt, Text schema = std::nullopt,
            Text database = std::nullopt) {
    Model m;
    m.name = std::move(name);
    m.data_source_name = std::move(data_source);
    m.schema = std::move(schema);
    m.database = std::move(database);
    return m;
}

// Builds a project section that sets only the three location fields.
ProjectContext context(Text data_source, Text schema, Text database) {
    ProjectContext p;
    p.data_source_name = std::move(data_source);
    p.schema = std::move(schema);
    p.database = std::move(database);
    return p;
}

// Builds a top-level config that sets only the three location fields.
KiviConfig top_level(Text data_source, Text schema, Text database) {
    KiviConfig c;
    c.data_source_name = std::move(data_source);
    c.schema = std::move(schema);
    c.database = std::move(database);
    return c;
}

// Each field is resolved on its own: the model's value first, then the section's, then the top
// level's. A present empty string counts as set and stops the fall-through. Database may remain
// absent, but a missing data source or schema fails with a message that names the model. When the
// name is empty and the data source is also missing, the data-source error is reported, so that
// check runs before the empty-name check.
TEST(ResolveModelConfigurations, EachValueFromTheFirstSourceThatHasIt) {
    struct Case {
        std::string name;
        Model model;
        std::optional<ProjectContext> section;
        KiviConfig config;
        Text data_source, schema, database;  // expected when error is empty
        std::string error;
    };
    const ProjectContext full_section = context("ctx_ds", "ctx_schema", "ctx_db");
    const KiviConfig full_top = top_level("top_ds", "top_schema", "top_db");
    const std::vector<Case> cases = {
        {"model's own values", model("m", "ds", "sc", "db"), full_section, full_top, "ds", "sc", "db", ""},
        {"section before top level", model("m"), full_section, full_top, "ctx_ds", "ctx_schema", "ctx_db", ""},
        {"top level without section", model("m"), std::nullopt, full_top, "top_ds", "top_schema", "top_db", ""},
        {"each value on its own", model("m", std::nullopt, std::nullopt, "own_db"),
         context("ctx_ds", std::nullopt, std::nullopt), full_top, "ctx_ds", "top_schema", "own_db", ""},
        {"present but empty counts as set", model("m", "", ""), full_section, full_top, "", "", "ctx_db", ""},
        {"database may stay absent", model("m", "ds", "sc"), std::nullopt, KiviConfig{}, "ds", "sc", std::nullopt, ""},
        {"no data source anywhere",
         model("m"),
         std::nullopt,
         KiviConfig{},
         {},
         {},
         {},
         "模型 'm': data_source_name 无法解析。"},
        {"no schema anywhere",
         model("m", "ds"),
         context(std::nullopt, std::nullopt, "x"),
         top_level("t", {}, {}),
         {},
         {},
         {},
         "模型 'm': schema 无法解析。"},
        {"empty name and no data source",
         model(""),
         std::nullopt,
         KiviConfig{},
         {},
         {},
         {},
         "模型 '': data_source_name 无法解析。"},
        {"empty name", model("", "ds", "sc"), std::nullopt, KiviConfig{}, {}, {}, {}, "找到一个名称为空的模型。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ModelWithContext> pairs;
        // The section is passed as a pointer into the case, or nullptr when the case has none. The
        // case vector outlives the call.
        pairs.emplace_back(c.model, c.section ? &*c.section : nullptr);
        const auto result = resolve_model_configurations(std::move(pairs), c.config);
        if (!c.error.empty()) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().outermost(), c.error);
            continue;
        }
        ASSERT_TRUE(result.has_value()) << result.error().outermost();
        ASSERT_EQ(result->size(), 1u);
        const Model& got = (*result)[0];
        EXPECT_EQ(got.data_source_name, c.data_source);
        EXPECT_EQ(got.schema, c.schema);
        EXPECT_EQ(got.database, c.database);
    }
}

// A successful result keeps the input order. In the failing list, "a" resolves and "" fails with
// the empty-name message, and that message is the error returned for the whole call.
TEST(ResolveModelConfigurations, KeepsOrderAndStopsAtTheFirstFailure) {
    const KiviConfig config = top_level("ds", "sc", std::nullopt);
    std::vector<ModelWithContext> pairs;
    pairs.emplace_back(model("a"), nullptr);
    pairs.emplace_back(model("b"), nullptr);
    const auto ok = resolve_model_configurations(std::move(pairs), config);
    ASSERT_TRUE(ok.has_value());
    ASSERT_EQ(ok->size(), 2u);
    EXPECT_EQ((*ok)[0].name, "a");
    EXPECT_EQ((*ok)[1].name, "b");

    std::vector<ModelWithContext> failing;
    failing.emplace_back(model("a"), nullptr);
    failing.emplace_back(model(""), nullptr);
    failing.emplace_back(model("c", std::nullopt, std::nullopt), nullptr);
    const auto bad = resolve_model_configurations(std::move(failing), config);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().outermost(), "找到一个名称为空的模型。");
}

struct SqlLookup {
    // The result starts as an empty string, so the field has a value before the capture assigns
    // the real result.
    platform::Result<std::string> sql = std::string();
    std::string out;
};

// Runs the lookup while capturing standard output. The defining file is always root/sem/m.yml, and
// it shows up only in the fallback message.
SqlLookup lookup(const Model& m, const KiviConfig* config, const ProjectContext* section, const fs::path& root) {
    SqlLookup result;
    result.out =
        captured_stdout([&] { result.sql = get_sql_content_for_model(m, config, section, root, root / "sem/m.yml"); });
    return result;
}

ProjectContext with_model_paths(std::optional<Strings> paths) {
    ProjectContext p;
    p.model_paths = std::move(paths);
    return p;
}

KiviConfig with_top_paths(std::optional<Strings> paths) {
    KiviConfig c;
    c.model_paths = std::move(paths);
    return c;
}

// The candidate directories are the section's model_paths when that list is non-empty, otherwise
// the top level's. Relative entries are joined to the root, and absolute entries are used as they
// are. Missing directories and plain files such as "notadir" are skipped. The first directory that
// holds <name>.sql provides the content, and the printed line names that file.
TEST(GetSqlContentForModel, FirstCandidateDirectoryHoldingTheFile) {
    TempTree tree;
    const fs::path root = tree.root();
    tree.file("first/orders.sql", "select 1");
    tree.file("second/orders.sql", "select 2");
    tree.file("top/orders.sql", "select top");
    tree.file("first/deeper/items.sql", "select deep");
    tree.file("notadir", "x");
    // The absolute parent directory of this file is given as a candidate while the config is
    // nullptr, so only the section supplies candidates.
    const fs::path absolute = tree.file("abs/dir/orders.sql", "select abs");
    const Model orders = model("orders", "ds", "sc");
    const KiviConfig top = with_top_paths(Strings{"top"});

    struct Case {
        std::string name;
        const KiviConfig* config;
        std::optional<ProjectContext> section;
        std::string sql;
        fs::path found;  // the SQL file named in the line printed
    };
    const std::vector<Case> cases = {
        {"first in list order wins", &top, with_model_paths(Strings{"missing", "notadir", "first", "second"}),
         "select 1", root / "first/orders.sql"},
        {"empty section list falls back to the top level", &top, with_model_paths(Strings{}), "select top",
         root / "top/orders.sql"},
        {"absent section list falls back to the top level", &top, with_model_paths(std::nullopt), "select top",
         root / "top/orders.sql"},
        {"no section", &top, std::nullopt, "select top", root / "top/orders.sql"},
        {"absolute candidate", nullptr, with_model_paths(Strings{absolute.parent_path().string()}), "select abs",
         absolute},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = lookup(orders, c.config, c.section ? &*c.section : nullptr, root);
        ASSERT_TRUE(got.sql.has_value()) << got.sql.error().outermost();
        EXPECT_EQ(*got.sql, c.sql);
        EXPECT_EQ(got.out, "   ➡️ 找到模型 'orders' 的 SQL 文件: " + c.found.string() + "\n");
    }
}

// When no candidate directory holds the file, the query is "SELECT * FROM " followed by the schema
// and name, joined by dots. A present database, even an empty one, adds its own prefix and dot:
// "db.sc.orders" or ".sc.orders".
TEST(GetSqlContentForModel, FallbackQueryWhenNoCandidateHoldsTheFile) {
    TempTree tree;
    const fs::path root = tree.root();
    tree.file("top/orders.sql", "select top");
    tree.file("first/deeper/orders.sql", "select deep");
    const KiviConfig top = with_top_paths(Strings{"top"});
    const ProjectContext section = with_model_paths(Strings{"first"});

    struct Case {
        std::string name;
        Model model;
        const KiviConfig* config;
        const ProjectContext* section;
        std::string sql;
    };
    // Because the section list here is non-empty, top/orders.sql is never considered.
    // first/deeper/orders.sql is not found either, since subdirectories are not searched. The last
    // case's name is copied verbatim into the query.
    const std::vector<Case> cases = {
        {"non-empty section list used alone, subdirectories not searched", model("orders", "ds", "sc"), &top, &section,
         "SELECT * FROM sc.orders"},
        {"no configuration", model("orders", "ds", "sc", "db"), nullptr, nullptr, "SELECT * FROM db.sc.orders"},
        {"empty database keeps its full stop", model("orders", "ds", "sc", ""), nullptr, nullptr,
         "SELECT * FROM .sc.orders"},
        {"no candidates", model("items", "ds", "s"), &top, nullptr, "SELECT * FROM s.items"},
        {"a name with a path step never leaves the model directory", model("../top/orders", "ds", "sc"), &top, &section,
         "SELECT * FROM sc.../top/orders"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = lookup(c.model, c.config, c.section, root);
        ASSERT_TRUE(got.sql.has_value()) << got.sql.error().outermost();
        EXPECT_EQ(*got.sql, c.sql);
        // The warning names the model, the root that the search was relative to, and the defining
        // file.
        EXPECT_EQ(got.out, "   ⚠️ 未找到模型 '" + c.model.name + "' 的 SQL 文件 (搜索相对于 '" +
                               root.string() + "'). 定义模型的文件: " + (root / "sem/m.yml").string() +
                               ". 生成默认 SQL.\n");
    }
}

TEST(GetSqlContentForModel, UnreadableFirstFileIsTheResult) {
    TempTree tree;
    const fs::path root = tree.root();
    // The first candidate holds the file but has its permissions removed. A readable copy waits in
    // the second directory.
    const fs::path locked = tree.file("first/orders.sql", "select 1");
    tree.file("second/orders.sql", "select 2");
    ::chmod(locked.c_str(), 0);
    // The lookup runs inside run_unprivileged. Success and failure are flattened into one string,
    // with "ok: " marking success, so a single comparison tells them apart.
    const auto seen = test_support::run_unprivileged([&] {
        const ProjectContext section = with_model_paths(Strings{"first", "second"});
        const auto got = lookup(model("orders", "ds", "sc"), nullptr, &section, root);
        return got.sql ? "ok: " + *got.sql : got.sql.error().outermost();
    });
    ASSERT_TRUE(seen.has_value());
    // A file that exists but cannot be read ends the search with an error naming its path and the
    // OS error; the copy in "second" is not used.
    EXPECT_EQ(*seen, "在 " + locked.string() +
                         " 找到模型 'orders' 的 SQL 文件，但无法读取它: Permission denied (os error 13)");
}

}  // namespace

}  // namespace unit_model_files_loading_test
