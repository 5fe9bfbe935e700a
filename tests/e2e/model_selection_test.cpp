// `kivi parse` and `kivi deploy --dry-run` take up the same semantic-model
// files, with the same project sections, in every layout of kiv.yml: each
// case runs both on one project and compares what they read, what each
// model was completed with, and whether the run passed.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/kivi_runner.hpp"
#include "support/service_double.hpp"

namespace e2e_model_selection_test {

namespace {

using kivi_test::KiviRunner;
using kivi_test::Reply;
using kivi_test::RunResult;
using kivi_test::ServiceDouble;

// The values after the prefix, one per line that starts with it, in order.
std::vector<std::string> values_after(const std::string& text, const std::string& prefix) {
    // Each line that starts with the prefix gives the rest of that line, so `text` "a: 1\nb: 2\na:
    // 3\n" with prefix "a: " gives {"1", "3"}. Lines without the prefix are skipped, and the
    // leading spaces are part of the prefix, so an indented line only matches an indented prefix.
    // getline drops the newline, but a trailing "\r" would stay in the value.
    std::vector<std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(prefix)) values.push_back(line.substr(prefix.size()));
    }
    return values;
}

// Each model the dry run would deploy, as "name ds.schema".
std::vector<std::string> deployed(const RunResult& run) {
    // The dry run prints a name, a data-source and a schema line for each model. The three lists
    // are taken apart and then joined by index, so this relies on each model's three lines coming
    // in the same order as the models.
    const auto names = values_after(run.out, "  模型名称:      ");
    const auto sources = values_after(run.out, "  数据源:   ");
    const auto schemas = values_after(run.out, "  模式:          ");
    std::vector<std::string> models;
    // The loop stops at the shortest list. A missing field therefore drops the models after it
    // rather than reading past an end: names {orders, stg}, sources {pg}, schemas {marts} give
    // only "orders pg.marts".
    for (std::size_t i = 0; i < names.size() && i < sources.size() && i < schemas.size(); ++i) {
        models.push_back(names[i] + " " + sources[i] + "." + schemas[i]);
    }
    return models;
}

// One case for `check`. Its files are written under the project directory, and each element of
// both argument lists goes through `at_project` before the run. `models` is the expected output of
// the dry run. Parse must report just the names from `models`, in the same order. Both runs must
// exit with `status`.
struct Layout {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> parse_args;  // "{P}" stands for the project directory
    std::vector<std::string> deploy_args;
    std::vector<std::string> models;  // what both read and complete, in order, as "name ds.schema"
    int status;                       // of both runs
    // The target is passed to create_symlink as written, so a relative target such as "P1" is
    // taken relative to the folder the link sits in.
    std::vector<std::pair<std::string, std::string>> links = {};  // symbolic link, its target
    // Resolved with `runner.path`, so it is relative to the project directory and may name a link,
    // as "L" does below.
    std::string working_dir = ".";                                // where both run, in the project
};

// Each test gets a fresh service double. The key-validation endpoint always answers valid, and
// `check` writes credentials that point the runner at this double, so deploy's dry run gets past
// its key check.
class ModelSelection : public testing::Test {
protected:
    void SetUp() override {
        auto started = ServiceDouble::start();
        // If the double cannot start, SetUp stops here and reports the outermost error of the
        // chain.
        ASSERT_TRUE(started) << started.error().outermost();
        server_ = std::move(*started);
        // The reply is registered once per test and serves every run of every layout in that test.
        server_->answer("/api/v1/api_keys/validate", Reply::json(200, R"({"valid":true})"));
    }

    // Each layout gets its own runner and project tree, so files from one layout never reach the
    // next. Only the double and its reply are shared.
    void check(const Layout& layout) const {
        // The tests loop over several layouts, so the trace names the one whose expectation
        // failed.
        SCOPED_TRACE(layout.name);
        KiviRunner runner;
        // The credentials go in the runner's home rather than the project, and their url is the
        // double's base url.
        runner.write_file(runner.home() / ".kivi/credentials.yml",
                          "url: '" + server_->base_url() + "'\napi_key: 'key-1'\n");
        // Files come first, then links, then the working directory, because
        // `runner.path(layout.working_dir)` may name a folder or a link created here.
        for (const auto& [path, text] : layout.files) runner.write_file(path, text);
        for (const auto& [link, target] : layout.links) std::filesystem::create_symlink(target, runner.path(link));
        runner.set_working_dir(runner.path(layout.working_dir));
        // The arguments are taken by value and each is rewritten, so "{P}/L/models" becomes the
        // project directory followed by "/L/models" while the layout's own list stays unchanged.
        const auto at_project = [&](std::vector<std::string> args) {
            for (std::string& arg : args) arg = runner.at_project(arg);
            return args;
        };

        // Both commands run on the same tree from the same working directory; parse runs first.
        const RunResult parse = runner.run(at_project(layout.parse_args));
        const RunResult deploy = runner.run(at_project(layout.deploy_args));
        // The dry run prints each model's data source and schema, so this comparison checks which
        // section completed each model, not just which files were read.
        EXPECT_EQ(deployed(deploy), layout.models) << deploy.out << deploy.err;
        std::vector<std::string> parsed_names;
        // Each entry is cut at its first space, so "orders pg.marts" gives "orders". These names,
        // in the same order, are what parse must list.
        for (const std::string& model : layout.models) parsed_names.push_back(model.substr(0, model.find(' ')));
        EXPECT_EQ(values_after(parse.out, "  ✅ 解析和验证: "), parsed_names) << parse.out << parse.err;
        // A run can report every expected model and still fail, as the broken-file layout does, so
        // the status is checked apart from the lists.
        EXPECT_EQ(parse.status, layout.status) << parse.out << parse.err;
        EXPECT_EQ(deploy.status, layout.status) << deploy.out << deploy.err;
    }

    std::unique_ptr<ServiceDouble> server_;
};

// Argument lists shared by the layouts that run from the project root without --path.
const std::vector<std::string> kParse = {"parse"};
const std::vector<std::string> kDryRun = {"deploy", "--dry-run"};

// Two sections as init writes them: shop keeps its models beside the SQL
// files, staging in a folder of its own.
const std::string kMixedSections = R"(projects:
  - name: shop.marts
    data_source_name: pg
    schema: marts
    model_paths: [models/marts]
    semantic_model_paths: []
  - name: shop.staging
    data_source_name: pg
    schema: staging
    model_paths: [models/staging]
    semantic_model_paths: [semantic/staging]
)";

// In the broken-file layout, orders.yml cannot be read, yet stg_orders must still be reported with
// status 1. In the overlapping layout, semantic/sub/orders.yml lies under both sections' folders,
// and it must come out once, as "orders pg.all". In the last layout, models/raw/extra.yml is
// broken and lies in no listed place, so status 0 shows it was never read.
TEST_F(ModelSelection, ParseAndDeployTakeUpTheSameFilesWithTheSameSections) {
    // kMixedSections leaves shop.marts with an empty semantic_model_paths, so its models are found
    // beside the SQL files under models/marts. shop.staging's models are found in
    // semantic/staging.
    const std::vector<Layout> layouts = {
        {.name = "a section beside its SQL files and one with a folder of its own",
         .files = {{"kiv.yml", kMixedSections},
                   {"models/marts/orders.sql", "select 1\n"},
                   {"models/marts/orders.yml", "name: orders\n"},
                   {"semantic/staging/stg_orders.yml", "name: stg_orders\n"}},
         .parse_args = kParse,
         .deploy_args = kDryRun,
         .models = {"orders pg.marts", "stg_orders pg.staging"},
         .status = 0},
        {.name = "a broken file beside the SQL files fails both",
         .files = {{"kiv.yml", kMixedSections},
                   {"models/marts/orders.yml", "name: [unclosed\n"},
                   {"semantic/staging/stg_orders.yml", "name: stg_orders\n"}},
         .parse_args = kParse,
         .deploy_args = kDryRun,
         .models = {"stg_orders pg.staging"},
         .status = 1},
        {.name = "top-level semantic-model paths without sections",
         .files =
             {{"kiv.yml",
               "data_source_name: pg\nschema: s\nmodel_paths: [models]\nsemantic_model_paths: [semantic_models]\n"},
              {"semantic_models/orders.yml", "name: orders\n"}},
         .parse_args = kParse,
         .deploy_args = kDryRun,
         .models = {"orders pg.s"},
         .status = 0},
        {.name = "every section beside its SQL files",
         .files = {{"kiv.yml", R"(projects:
  - {name: shop, data_source_name: pg, schema: marts, model_paths: [models/marts], semantic_model_paths: []}
  - {name: crm, data_source_name: crm_pg, schema: crm, model_paths: [models/crm]}
)"},
                   {"models/marts/orders.yml", "name: orders\n"},
                   {"models/crm/customers.yml", "name: customers\n"}},
         .parse_args = kParse,
         .deploy_args = kDryRun,
         .models = {"orders pg.marts", "customers crm_pg.crm"},
         .status = 0},
        {.name = "a model beside its SQL file deep below the model directory",
         .files = {{"kiv.yml", "data_source_name: pg\nschema: s\nmodel_paths: [models]\n"},
                   {"models/marts/finance/revenue.yml", "name: revenue\n"}},
         .parse_args = kParse,
         .deploy_args = kDryRun,
         .models = {"revenue pg.s"},
         .status = 0},
        {.name = "a file reached through two places is taken once, with the first section",
         .files = {{"kiv.yml", R"(projects:
  - {name: all, data_source_name: pg, schema: all, semantic_model_paths: [semantic]}
  - {name: sub, data_source_name: pg, schema: sub, semantic_model_paths: [semantic/sub]}
)"},
                   {"semantic/sub/orders.yml", "name: orders\n"}},
         .parse_args = kParse,
         .deploy_args = kDryRun,
         .models = {"orders pg.all"},
         .status = 0},
        {.name = "--path to a folder of the project, from its root",
         .files = {{"kiv.yml", kMixedSections},
                   {"models/marts/orders.yml", "name: orders\n"},
                   {"semantic/staging/stg_orders.yml", "name: stg_orders\n"}},
         .parse_args = {"parse", "--path", "models/marts"},
         .deploy_args = {"deploy", "--dry-run", "--path", "models/marts"},
         .models = {"orders pg.marts"},
         .status = 0},
        {.name = "--path to the project root takes what the places hold, not a stray file elsewhere",
         .files = {{"kiv.yml", kMixedSections},
                   {"semantic/staging/stg_orders.yml", "name: stg_orders\n"},
                   {"models/raw/extra.yml", "name: [unclosed\n"}},
         .parse_args = {"parse", "--path", "."},
         .deploy_args = {"deploy", "--dry-run", "--path", "."},
         .models = {"stg_orders pg.staging"},
         .status = 0},
    };
    // Runs one after another in a single test, so a failing layout does not stop the layouts after
    // it; SCOPED_TRACE tells them apart.
    for (const Layout& layout : layouts) check(layout);
}

// A section's folder whose name starts with another's is still its own.
TEST_F(ModelSelection, AFolderIsNotTakenForAnotherWhoseNameStartsItsOwn) {
    // The staging section has no data_source_name, and its folder holds only a README. The
    // expected "m pg.v2" carries staging_v2's settings; staging's settings would give schema st
    // and no data source.
    const std::vector<std::pair<std::string, std::string>> files = {{"kiv.yml", R"(projects:
  - {name: staging, schema: st, semantic_model_paths: [semantic/staging]}
  - {name: staging_v2, data_source_name: pg, schema: v2, semantic_model_paths: [semantic/staging_v2]}
)"},
                                                                    {"semantic/staging/README.md", "no models yet\n"},
                                                                    {"semantic/staging_v2/m.yml", "name: m\n"}};
    // The same tree is run once with no --path and once with --path naming staging_v2's folder.
    const std::vector<Layout> layouts = {
        {.name = "place by place",
         .files = files,
         .parse_args = kParse,
         .deploy_args = kDryRun,
         .models = {"m pg.v2"},
         .status = 0},
        {.name = "--path to the folder",
         .files = files,
         .parse_args = {"parse", "--path", "semantic/staging_v2"},
         .deploy_args = {"deploy", "--dry-run", "--path", "semantic/staging_v2"},
         .models = {"m pg.v2"},
         .status = 0},
    };
    // Each layout writes `files` into a fresh runner through `check`.
    for (const Layout& layout : layouts) check(layout);
}

// The user's exclusion rules may pass over every file of the semantic-model
// folders: those files are held there, and no wider search reads them again.
TEST_F(ModelSelection, FilesTheExclusionRulesPassOverAreNeverRead) {
    // Both folders hold a file named m.yml that defines a model also named m.
    const std::vector<std::pair<std::string, std::string>> two_folders = {{"s1/m.yml", "name: m\n"},
                                                                          {"s2/m.yml", "name: m\n"}};
    // The copy is appended to, so each layout gets its own list, with kiv.yml added after the two
    // model files.
    const auto with_project_file = [&](const std::string& text) {
        auto files = two_folders;
        files.emplace_back("kiv.yml", text);
        return files;
    };
    // In every layout the rules exclude each file of the listed folders, and the run must still
    // read no model and exit 0. In the tag layout, the tag is given only in a YAML comment line of
    // the model file.
    const std::vector<Layout> layouts = {
        {.name = "a pattern, top-level folders",
         .files = with_project_file("exclude_files: ['m.yml']\nsemantic_model_paths: [s1, s2]\n"),
         .parse_args = kParse,
         .deploy_args = kDryRun,
         .models = {},
         .status = 0},
        {.name = "a pattern, folders of sections",
         .files = with_project_file(
             "exclude_files: ['m.yml']\nprojects:\n  - semantic_model_paths: [s1]\n  - semantic_model_paths: [s2]\n"),
         .parse_args = kParse,
         .deploy_args = kDryRun,
         .models = {},
         .status = 0},
        {.name = "a tag",
         .files = {{"kiv.yml", "exclude_tags: [nightly]\nsemantic_model_paths: [s1]\n"},
                   {"s1/m.yml", "name: m\n# config(tags = ['nightly'])\n"}},
         .parse_args = kParse,
         .deploy_args = kDryRun,
         .models = {},
         .status = 0},
    };
    // Each layout runs in its own runner via `check`.
    for (const Layout& layout : layouts) check(layout);
}

// Whether --path lies in the project the user stands in is told from where
// the system finds both, not from the text of the path.
TEST_F(ModelSelection, PathInsideTheProjectIsToldFromWhereItLeads) {
    // The folder names stand as written. P1 holds the project file and a model, and P1-out, a
    // sibling whose name starts with "P1", holds a model file of its own.
    const std::vector<std::pair<std::string, std::string>> two_folders = {
        {"P1/kiv.yml", "data_source_name: pg\nschema: s\n"},
        {"P1/models/m.yml", "name: m\n"},
        {"P1-out/o.yml", "name: o\n"}};
    // From P1, both "../P1-out" and ".." lead outside the project, and each must fail with no
    // model; deploy is given --recursive for the parent. In the third layout, the run starts in L,
    // a link to P1, and the path goes through that link; it must still reach P1's model as "m
    // pg.s".
    const std::vector<Layout> layouts = {
        {.name = "a sibling folder reached with ..",
         .files = two_folders,
         .parse_args = {"parse", "--path", "../P1-out"},
         .deploy_args = {"deploy", "--dry-run", "--path", "../P1-out"},
         .models = {},
         .status = 1,
         .working_dir = "P1"},
        {.name = "the parent folder",
         .files = two_folders,
         .parse_args = {"parse", "--path", ".."},
         .deploy_args = {"deploy", "--dry-run", "--recursive", "--path", ".."},
         .models = {},
         .status = 1,
         .working_dir = "P1"},
        {.name = "a folder of the project, from a folder reached through a link to it",
         .files = two_folders,
         .parse_args = {"parse", "--path", "{P}/L/models"},
         .deploy_args = {"deploy", "--dry-run", "--path", "{P}/L/models"},
         .models = {"m pg.s"},
         .status = 0,
         .links = {{"L", "P1"}},
         .working_dir = "L"},
    };
    // Each layout is checked in a fresh runner, where links and the working directory are set up
    // as the layout gives them.
    for (const Layout& layout : layouts) check(layout);
}

// A single file named from the project root is read with the project's
// sections; a file in no section's place is read with the top level alone.
TEST_F(ModelSelection, PathToOneFileOfTheProjectGetsItsSection) {
    // Only parse runs here, so the fixture's double is started but never used.
    KiviRunner runner;
    runner.write_file("kiv.yml", kMixedSections);
    runner.write_file("models/marts/orders.yml", "name: orders\n");
    runner.write_file("elsewhere/loose.yml", "name: loose\n");
    // orders.yml sets only its name, so status 0 and its listing show that it took pg and marts
    // from the shop.marts section.
    const RunResult in_place = runner.run({"parse", "--path", "models/marts/orders.yml"});
    EXPECT_EQ(in_place.status, 0) << in_place.out << in_place.err;
    EXPECT_EQ(values_after(in_place.out, "  ✅ 解析和验证: "), std::vector<std::string>{"orders"});

    // The top level of kMixedSections sets no data_source_name, so a file in no section's place is
    // left without one, and parse must fail with that message.
    const RunResult outside = runner.run({"parse", "--path", "elsewhere/loose.yml"});
    EXPECT_EQ(outside.status, 1);
    EXPECT_NE(outside.out.find("模型 'loose': data_source_name 无法解析。"), std::string::npos) << outside.out;
}

// dbt's project files and its package and output folders hold no semantic
// model, whatever names and keys their files have; a model may still be
// called after one of those files elsewhere.
TEST_F(ModelSelection, DbtsOwnFilesAndFoldersAreNeverModels) {
    // This test writes its own credentials because it runs deploy directly instead of going
    // through `check`.
    KiviRunner runner;
    runner.write_file(runner.home() / ".kivi/credentials.yml",
                      "url: '" + server_->base_url() + "'\napi_key: 'key-1'\n");
    const std::string model_settings = "data_source_name: pg\nschema: s\n";
    // dbt_project.yml sets target-path to build_output, so build_output is the folder expected to
    // be skipped. target/kept.yml must then be read like any other model file.
    runner.write_file("dbt_project.yml", "name: shop\nversion: '1.0'\ntarget-path: build_output\n");
    // packages.yml and selectors.yml sit at the root beside dbt_project.yml.
    runner.write_file("packages.yml", "packages:\n  - package: dbt-labs/dbt_utils\n");
    runner.write_file("selectors.yml", "name: nightly\n");
    // A model file at the root, with its own data source and schema.
    runner.write_file("orders.yml", "name: orders\n" + model_settings);
    // This file has the same name as a root dbt file but sits under models/, and it must be read
    // as a model named packages.
    runner.write_file("models/packages.yml", "name: packages\n" + model_settings);
    // A nested dbt_project.yml under dbt_packages; every file in that folder must be passed over.
    runner.write_file("dbt_packages/util/dbt_project.yml", "name: util\n");
    runner.write_file("dbt_packages/util/models/util_model.yml", "name: util_model\n" + model_settings);
    runner.write_file("build_output/compiled.yml", "name: compiled\n" + model_settings);
    runner.write_file("target/kept.yml", "name: kept\n" + model_settings);

    // The order of files in the search depends on the file system, so each list is sorted before
    // it is compared.
    const auto sorted = [](std::vector<std::string> names) {
        std::ranges::sort(names);
        return names;
    };
    // No kiv.yml exists yet, so parse searches the working directory.
    const RunResult parse = runner.run({"parse"});
    EXPECT_EQ(parse.status, 0) << parse.out << parse.err;
    EXPECT_EQ(sorted(values_after(parse.out, "  ✅ 解析和验证: ")),
              (std::vector<std::string>{"kept", "orders", "packages"}));

    // A kiv.yml that names no paths: deploy searches the project directory.
    runner.write_file("kiv.yml", model_settings);
    // With a kiv.yml that names no paths, deploy needs --recursive to search below the project
    // directory. It must pass over the same files that parse did.
    const RunResult deploy = runner.run({"deploy", "--dry-run", "--recursive"});
    EXPECT_EQ(deploy.status, 0) << deploy.out << deploy.err;
    EXPECT_EQ(sorted(deployed(deploy)), (std::vector<std::string>{"kept pg.s", "orders pg.s", "packages pg.s"}));

    // Named by the user, a file is read as asked; dbt's own files are still passed over.
    const RunResult named = runner.run({"parse", "--path", "dbt_packages/util/models/util_model.yml"});
    EXPECT_EQ(values_after(named.out, "  ✅ 解析和验证: "), std::vector<std::string>{"util_model"}) << named.out;
    // Each root dbt file named with --path is reported as excluded. The run still exits 0 with
    // zero files found.
    for (const std::string own : {"dbt_project.yml", "packages.yml", "selectors.yml"}) {
        const RunResult named_own = runner.run({"parse", "--path", own});
        EXPECT_EQ(named_own.status, 0) << named_own.out << named_own.err;
        EXPECT_EQ(values_after(named_own.out, "⛔ 排除文件: "),
                  std::vector<std::string>{own + " (dbt 属性文件，不是语义模型)"});
        EXPECT_NE(named_own.out.find("找到 0 个语义模型 .yml 文件要解析。"), std::string::npos) << named_own.out;
    }
}

}  // namespace

}  // namespace e2e_model_selection_test
