// `kivi parse` run as a user would: every line of stdout and stderr and the
// exit status, on small projects written by each test. Directories searched
// hold at most one model file each, so that the file system's order of
// entries cannot change the output.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command_summaries.hpp"
#include "support/kivi_runner.hpp"
#include "support/text_match.hpp"

namespace e2e_parse_test {

namespace {

using kivi_test::expect_run;
using kivi_test::KiviRunner;
using kivi_test::parse_summary;
using kivi_test::RunResult;
using kivi_test::with_runs_sorted;

// The whole of stderr expected from each run that fails; expect_run compares stderr with it as a
// whole string.
const std::string kFailed = "在解析和验证期间发现错误。请检查上面的输出。\n";

// The first lines of every run, before what the search for kiv.yml found.
const std::string kOpening = "\n🚀 开始 KivAI 模型解析...\n\n⚙️ 正在查找 kiv.yml 配置...\n";

// What the search says when there is no kiv.yml at `shown`, the directory the run then works in.
std::string without_project_file(const std::string& shown) {
    // clang-format off
    return "ℹ️  No kiv.yml found at " + shown + ", using default configuration.\n"
           "  ℹ️ 在 " + shown + " 没有找到 kiv.yml。将直接解析文件或使用默认配置。\n"
           "有效配置目录: " + shown + "\n";
    // clang-format on
}

// How many model files were found, and the start of parsing them (one or more).
std::string parsing_files(unsigned found) {
    // The count is of files found, not of models. parsing_files(2) starts with a blank line, then
    // the line with 2, then a blank line and the line that starts parsing.
    return "\n找到 " + std::to_string(found) + " 个语义模型 .yml 文件要解析。\n\n✨ 开始解析和验证过程...\n";
}

// The rest of a run that found one file, holding one valid model.
std::string one_model_parsed(const std::string& file, const std::string& model, unsigned excluded = 0) {
    // Everything after the search for a run with one file and one valid model. `excluded` reaches
    // only the summary, so one_model_parsed("sem/kept/k.yml", "k", 2) expects two excluded files
    // in the totals.
    return parsing_files(1) + "[1/1] 解析: " + file + "\n  ✅ 解析和验证: " + model + "\n" +
           parse_summary({.files = 1, .excluded = excluded, .parsed = {{model, file}}});
}

// No kiv.yml exists, so the model file must carry its own data_source_name and schema to pass.
// readme.md is not a .yml file and is never listed.
TEST(ParseCommand, WithoutProjectFileScansTheCurrentDirectory) {
    KiviRunner runner;
    runner.write_file("orders.yml", "name: orders\ndata_source_name: pg\nschema: shop\n");
    runner.write_file("readme.md", "not a model\n");
    expect_run(runner.run({"parse"}), runner.at_project(kOpening + without_project_file("{P}") + R"(
ℹ️ 没有找到 kiv.yml 并且没有提供特定路径。扫描目录: {P}
)" + one_model_parsed("orders.yml", "orders")),
               "", 0);
}

// The unnamed section is shown under a default context name. It inherits top_ds but has no schema
// from the top level or from itself, so items fails while orders passes with shop_schema. A single
// failure makes the run exit 1 and prints kFailed.
TEST(ParseCommand, ProjectSectionsWithAndWithoutNames) {
    KiviRunner runner;
    runner.write_file("kiv.yml", R"(data_source_name: top_ds
projects:
  - name: shop
    schema: shop_schema
    semantic_model_paths: [sem/shop]
  - semantic_model_paths: [sem/other]
)");
    runner.write_file("sem/shop/orders.yml", "name: orders\n");
    runner.write_file("sem/other/items.yml", "name: items\n");
    expect_run(runner.run({"parse"}),
               runner.at_project(
                   kOpening + R"(ℹ️  Global Data source: top_ds
  ✅ 在 {P}/kiv.yml 找到 kiv.yml
有效配置目录: {P}

ℹ️ 使用 kiv.yml 中的有效语义模型路径:
  - 路径: {P}/sem/shop, 上下文: shop
  - 路径: {P}/sem/other, 上下文: DefaultProjectContext
)" + parsing_files(2) +
                   R"([1/2] 解析: sem/shop/orders.yml
  ✅ 解析和验证: orders
[2/2] 解析: sem/other/items.yml
  ❌ 在 {P}/sem/other/items.yml 中解析模型配置时出错: 模型 'items': schema 无法解析。
)" +
                   parse_summary(
                       {.files = 2,
                        .parsed = {{"orders", "sem/shop/orders.yml"}},
                        .failed = {{"sem/other/items.yml", "<文件级解析错误>", {"模型 'items': schema 无法解析。"}}}})),
               kFailed, 1);
}

// A semantic-model path that is not a directory fails parse as it fails deploy.
TEST(ParseCommand, SemanticModelPathsThatAreNoDirectoriesFailTheRun) {
    // Of the three paths, only sem is a directory; sem/single.yml and missing are never created.
    // Each of the other two gets an error line under its path line and a failed entry of its own.
    // sem/orders.yml still parses, but the run ends with status 1.
    KiviRunner runner;
    runner.write_file("kiv.yml", R"(data_source_name: pg
schema: s
projects:
  - name: shop
    semantic_model_paths: [sem, sem/single.yml, missing]
)");
    runner.write_file("sem/orders.yml", "name: orders\n");
    // The message is built with "{P}/" in front of the path, and at_project replaces that with the
    // project directory once the whole expectation is built.
    const auto not_a_directory = [](const std::string& path) {
        return "指定的语义模型路径不是目录或不存在于项目 'shop': {P}/" + path;
    };
    expect_run(
        runner.run({"parse"}),
        runner.at_project(
            kOpening + R"(ℹ️  Global Data source: pg
ℹ️  Global Schema: s
  ✅ 在 {P}/kiv.yml 找到 kiv.yml
有效配置目录: {P}

ℹ️ 使用 kiv.yml 中的有效语义模型路径:
  - 路径: {P}/sem, 上下文: shop
  - 路径: {P}/sem/single.yml, 上下文: shop
  ❌ )" + not_a_directory("sem/single.yml") +
            R"(
  - 路径: {P}/missing, 上下文: shop
  ❌ )" + not_a_directory("missing") +
            "\n" + parsing_files(1) + "[1/1] 解析: sem/orders.yml\n  ✅ 解析和验证: orders\n" +
            parse_summary(
                {.files = 1,
                 .parsed = {{"orders", "sem/orders.yml"}},
                 .failed = {{"{P}/sem/single.yml", "project_shop_dir_not_found", {not_a_directory("sem/single.yml")}},
                            {"{P}/missing", "project_shop_dir_not_found", {not_a_directory("missing")}}}})),
        kFailed, 1);
}

// The model name is in YAML double quotes, so \e, \a and \r there are read as ESC, BEL and CR. The
// file name itself holds a raw ESC.
TEST(ParseCommand, ControlCharactersFromFilesAreShownEscaped) {
    KiviRunner runner;
    // A file name and a model name that would clear the screen and set the window title.
    runner.write_file("evil\x1b[2J.yml", "name: \"or\\e]0;owned\\ader\\rs\"\ndata_source_name: pg\nschema: s\n");
    const RunResult result = runner.run({"parse"});
    EXPECT_EQ(result.status, 0) << result.err;
    for (const std::string line :
         {"[1/1] 解析: evil\\u{1b}[2J.yml\n", "  ✅ 解析和验证: or\\u{1b}]0;owned\\u{7}der\\u{d}s\n",
          "  - or\\u{1b}]0;owned\\u{7}der\\u{d}s (in file: evil\\u{1b}[2J.yml)\n"}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line << "\nin:\n" << result.out;
    }
    // No raw ESC, BEL or CR may appear anywhere in stdout.
    EXPECT_EQ(result.out.find_first_of("\x1b\x07\r"), std::string::npos) << result.out;
}

// dataset_id fills the schema, as the "Global Schema: analytics" line shows. Only exact upper-case
// placeholders are reported: a placeholder inside other text counts, the lower-case one does not.
// Dimension id, the metric's argument and the entity produce no entry.
TEST(ParseCommand, PlaceholderDescriptionsMakeOneErrorEntryPerModel) {
    KiviRunner runner;
    runner.write_file("kiv.yml", "data_source_name: pg\ndataset_id: analytics\nsemantic_model_paths: [sem]\n");
    runner.write_file("sem/orders.yml", R"yaml(name: orders
description: "{DESCRIPTION_NEEDED}"
dimensions:
  - name: id
    description: Identifier of the order.
  - name: status
    description: "Status: {DESCRIPTION_NEEDED} (fill in)"
  - name: lower
    description: "{description_needed}"
measures:
  - name: amount
    description: "{DESCRIPTION_NEEDED}"
metrics:
  - name: revenue
    expr: sum(amount)
    description: "{DESCRIPTION_NEEDED}"
    args:
      - name: since
        type: date
        description: "{DESCRIPTION_NEEDED}"
filters:
  - name: recent
    expr: order_date > now()
    description: "{DESCRIPTION_NEEDED}"
entities:
  - name: customers
    source_col: customer_id
    ref_col: id
    description: "{DESCRIPTION_NEEDED}"
)yaml");
    // A single entry for the model, with its file, its name and each placeholder message in the
    // order the checks report them. Five messages make one entry, not five.
    const kivi_test::FailedModel placeholders = {
        "sem/orders.yml",
        "orders",
        {
            "模型描述包含占位符 '{DESCRIPTION_NEEDED}'。请提供一个描述。",
            "维度 'status' 描述包含占位符 '{DESCRIPTION_NEEDED}'。请提供一个描述。",
            "度量 'amount' 描述包含占位符 '{DESCRIPTION_NEEDED}'。请提供一个描述。",
            "度量 'revenue' 描述包含占位符 '{DESCRIPTION_NEEDED}'。请提供一个描述。",
            "过滤器 'recent' 描述包含占位符 '{DESCRIPTION_NEEDED}'。请提供一个描述。",
        }};
    // After the progress line there is no per-model line; the next thing printed is the summary
    // with the placeholder entry.
    expect_run(runner.run({"parse"}), runner.at_project(kOpening + R"(ℹ️  Global Data source: pg
ℹ️  Global Schema: analytics
  ✅ 在 {P}/kiv.yml 找到 kiv.yml
有效配置目录: {P}

ℹ️ 使用 kiv.yml 中的有效语义模型路径:
  - 路径: {P}/sem, 上下文: Global/Default
)" + parsing_files(1) + "[1/1] 解析: sem/orders.yml\n" + parse_summary({.files = 1, .failed = {placeholders}})),
               kFailed, 1);
}

// With neither path key set, the project directory is searched, and m takes pg and s from the top
// level.
TEST(ParseCommand, WithoutSemanticModelOrModelPathsScansTheProjectDirectory) {
    KiviRunner runner;
    runner.write_file("kiv.yml", "data_source_name: pg\nschema: s\n");
    runner.write_file("m.yml", "name: m\n");
    expect_run(runner.run({"parse"}), runner.at_project(kOpening + R"(ℹ️  Global Data source: pg
ℹ️  Global Schema: s
  ✅ 在 {P}/kiv.yml 找到 kiv.yml
有效配置目录: {P}

ℹ️ 在 kiv.yml 中没有指定语义模型路径, 扫描目录: {P}
)" + one_model_parsed("m.yml", "m")),
               "", 0);
}

// Both sections leave semantic_model_paths empty, so their model_paths are used, listed in section
// order: marts, then crm. The files are parsed in that same order.
TEST(ParseCommand, WithoutSemanticModelPathsReadsTheModelsBesideTheirSqlFilesWithTheirSection) {
    KiviRunner runner;
    runner.write_file("kiv.yml", R"(projects:
  - name: shop
    data_source_name: pg
    schema: marts
    model_paths: [models/marts]
    semantic_model_paths: []
  - name: crm
    data_source_name: crm_pg
    schema: crm
    model_paths: [models/crm]
    semantic_model_paths: []
)");
    // A model file by its name, and the root's dbt files out of the search.
    runner.write_file("dbt_project.yml", "name: shop\nversion: '1.0'\nmodel-paths: [models]\n");
    // The .sql files are not .yml files, so each folder yields only its model file.
    runner.write_file("models/marts/orders.sql", "select 1\n");
    runner.write_file("models/marts/orders.yml", "name: orders\n");
    runner.write_file("models/crm/customers.sql", "select 1\n");
    runner.write_file("models/crm/customers.yml", "name: customers\n");
    expect_run(runner.run({"parse"}),
               runner.at_project(kOpening + R"(  ✅ 在 {P}/kiv.yml 找到 kiv.yml
有效配置目录: {P}

ℹ️ 在 kiv.yml 中没有指定语义模型路径, 使用有效的模型路径:
  - 路径: {P}/models/marts, 上下文: shop
  - 路径: {P}/models/crm, 上下文: crm
)" + parsing_files(2) + R"([1/2] 解析: models/marts/orders.yml
  ✅ 解析和验证: orders
[2/2] 解析: models/crm/customers.yml
  ✅ 解析和验证: customers
)" +
                                 parse_summary({.files = 2,
                                                .parsed = {{"orders", "models/marts/orders.yml"},
                                                           {"customers", "models/crm/customers.yml"}}})),
               "", 0);
}

// exclude_tags gives Nightly while n.yml's config line gives nightly, and the file must still be
// excluded, with the tag shown as configured. k.yml names nightly only in a "# tags:" comment that
// is not a config call, so it stays.
TEST(ParseCommand, ExclusionsByPatternAndTagAreCountedNotProcessed) {
    KiviRunner runner;
    runner.write_file("kiv.yml", R"(data_source_name: pg
schema: s
exclude_files: ['drafts/*']
exclude_tags: [Nightly]
semantic_model_paths: [sem/drafted, sem/tagged, sem/kept]
)");
    runner.write_file("sem/drafted/drafts/wip.yml", "name: wip\n");
    runner.write_file("sem/tagged/n.yml", "# {{ config(tags=['nightly', 'hourly']) }}\nname: n\n");
    runner.write_file("sem/kept/k.yml", "# tags: [nightly]\nname: k\n");
    // Each exclusion line appears right after the path line of the folder where it was found. The
    // two exclusions reach the summary through one_model_parsed's count of 2.
    expect_run(runner.run({"parse"}), runner.at_project(kOpening + R"(ℹ️  Global Data source: pg
ℹ️  Global Schema: s
ℹ️  Global Exclude file patterns: ["drafts/*"]
ℹ️  Global Exclude tags: ["Nightly"]
  ✅ 在 {P}/kiv.yml 找到 kiv.yml
有效配置目录: {P}
🔍 Initializing exclude patterns: ["drafts/*"]
✅ Compiled pattern: drafts/*

ℹ️ 使用 kiv.yml 中的有效语义模型路径:
  - 路径: {P}/sem/drafted, 上下文: Global/Default
⛔ 排除文件: {P}/sem/drafted/drafts/wip.yml (匹配模式: drafts/*)
  - 路径: {P}/sem/tagged, 上下文: Global/Default
⛔ 排除文件: {P}/sem/tagged/n.yml (匹配排除标签: Nightly)
  - 路径: {P}/sem/kept, 上下文: Global/Default
)" + one_model_parsed("sem/kept/k.yml", "k", 2)),
               "", 0);
}

// Files the rules pass over are held by their folder: no wider search looks
// for models once every file there is excluded, so each is told and counted
// once, and no warning says the folder was empty.
TEST(ParseCommand, ExclusionsThatEmptyTheSemanticModelFoldersEndTheSearch) {
    // model_paths names models, and models/other.yml is broken. Status 0 and a count of zero show
    // that once sem's only file is excluded, models/ is never searched.
    KiviRunner runner;
    runner.write_file("kiv.yml", "exclude_tags: [nightly]\nmodel_paths: [models]\nsemantic_model_paths: [sem]\n");
    runner.write_file("sem/n.yml", "name: n\n# config(tags = ['nightly'])\n");
    runner.write_file("models/other.yml", "name: [unclosed\n");
    expect_run(runner.run({"parse"}), runner.at_project(kOpening + R"(ℹ️  Global Exclude tags: ["nightly"]
ℹ️  Global Model paths: ["models"]
  ✅ 在 {P}/kiv.yml 找到 kiv.yml
有效配置目录: {P}

ℹ️ 使用 kiv.yml 中的有效语义模型路径:
  - 路径: {P}/sem, 上下文: Global/Default
⛔ 排除文件: {P}/sem/n.yml (匹配排除标签: nightly)

找到 0 个语义模型 .yml 文件要解析。

🤷 没有语义模型文件要解析。
)" + parse_summary({.excluded = 1})),
               "", 0);
}

// A project whose semantic models share the folder models/ with dbt's files,
// and what parse says of it before the search.
const std::string kModelsFolderProject = "data_source_name: pg\nschema: s\nsemantic_model_paths: [models]\n";
// Shared expected output up to the end of the path list. The three tests that use
// kModelsFolderProject append their own exclusion and parsing lines to it.
const std::string kModelsFolderOpening = kOpening + R"(ℹ️  Global Data source: pg
ℹ️  Global Schema: s
  ✅ 在 {P}/kiv.yml 找到 kiv.yml
有效配置目录: {P}

ℹ️ 使用 kiv.yml 中的有效语义模型路径:
  - 路径: {P}/models, 上下文: Global/Default
)";

// What the search says of a dbt property file it passes over.
std::string passed_over(const std::string& file) { return "⛔ 排除文件: " + file + " (dbt 属性文件，不是语义模型)\n"; }

// dbt's own property files beside a model: a schema file, sources and exposures.
void write_dbt_property_files(const KiviRunner& runner, const std::string& dir) {
    // A schema file with version 2 and a models list.
    runner.write_file(dir + "/schema.yml", "version: 2\n\nmodels:\n  - name: orders\n    description: Orders\n");
    // A sources file in a subfolder, so the search below models/ is covered too.
    runner.write_file(dir + "/staging/_sources.yml", "version: 2\nsources:\n  - name: raw\n    tables: [{name: o}]\n");
    // An exposures file with no version key.
    runner.write_file(dir + "/exposures.yml", "exposures:\n  - name: weekly\n    type: dashboard\n");
}

// The file system lists the three property files in no fixed order, so the run of exclusion lines
// is brought into sorted order before comparing. The expected lines are therefore in path order:
// exposures, schema, staging/_sources. The three count as excluded.
TEST(ParseCommand, DbtPropertyFilesAmongTheModelsArePassedOverAsExcluded) {
    KiviRunner runner;
    runner.write_file("kiv.yml", kModelsFolderProject);
    runner.write_file("models/orders.yml", "name: orders\n");
    write_dbt_property_files(runner, "models");
    RunResult result = runner.run({"parse"});
    result.out = with_runs_sorted(result.out, "⛔ 排除文件: ");
    expect_run(result,
               runner.at_project(kModelsFolderOpening + passed_over("{P}/models/exposures.yml") +
                                 passed_over("{P}/models/schema.yml") + passed_over("{P}/models/staging/_sources.yml") +
                                 one_model_parsed("models/orders.yml", "orders", 3)),
               "", 0);

    // With colour on, the exclusion line for a file named directly is printed dim, with the reset
    // code before its newline.
    runner.enable_color();
    const RunResult coloured = runner.run({"parse", "--path", "models/schema.yml"});
    EXPECT_TRUE(kivi_test::contains(coloured.out,
                                    "\n\x1b[2m⛔ 排除文件: models/schema.yml (dbt 属性文件，不是语义模型)\x1b[0m\n"))
        << coloured.out;
}

// `after` is everything printed after the line naming the path. Only notes.yml, which has neither
// a name nor a dbt key, is read as a model and fails.
TEST(ParseCommand, PathToADbtPropertyFileOrOwnFileOrAFileWithoutNameOrDbtKey) {
    struct Case {
        std::string file;
        std::string content;
        std::string after;  // what follows the line naming the path
        int status;
    };
    // The reader's own error for notes.yml, which lacks a name field.
    const std::string no_name = "Failed to parse model file notes.yml: missing field `name` at line 1 column 1";
    // The output for a path that is passed over as a dbt file: one exclusion line, zero files
    // found, and a summary with one excluded file.
    const auto nothing_but = [](const std::string& file) {
        return passed_over(file) +
               "\n找到 0 个语义模型 .yml 文件要解析。\n\n🤷 没有语义模型文件要解析。\n" +
               parse_summary({.excluded = 1});
    };
    // The cases share one runner and run in order, so the dbt_project.yml written for the second
    // case is still beside packages.yml in the third. In the notes.yml case, the failed entry has
    // an empty file and a placeholder in place of the model name.
    const std::vector<Case> cases = {
        {"schema.yml", "version: 2\nmodels: []\n", nothing_but("schema.yml"), 0},
        // dbt's own files, whatever keys they hold (packages.yml counts beside dbt_project.yml).
        {"dbt_project.yml", "name: shop\nversion: '1.0'\n", nothing_but("dbt_project.yml"), 0},
        {"packages.yml", "packages:\n  - package: dbt-labs/dbt_utils\n", nothing_but("packages.yml"), 0},
        {"notes.yml", "description: Orders\ncolumns: []\n",
         parsing_files(1) + "  ❌ 解析语义模型文件 notes.yml 时出错: " + no_name + "\n" +
             parse_summary({.files = 1, .failed = {{"", "<解析错误>", {no_name}}}}),
         1},
    };
    // Files from earlier cases stay in place for the later ones.
    KiviRunner runner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        runner.write_file(c.file, c.content);
        // There is no kiv.yml, so the search message names the path given with --path, and the run
        // works in that path.
        expect_run(runner.run({"parse", "--path", c.file}),
                   kOpening + without_project_file(c.file) + "\n🔍 处理指定路径: " + c.file + "\n" + c.after,
                   c.status == 0 ? "" : kFailed, c.status);
    }
}

// A property file longer than the start the search reads first, its quoted
// description running on past that start: the start alone settles nothing.
TEST(ParseCommand, ADbtPropertyFileLongerThanTheStartReadFirstIsPassedOver) {
    // The description is 5000 characters long and its quote opens before the end of the first part
    // the search reads. The file must still be recognised as a property file, and it counts as the
    // one excluded file.
    KiviRunner runner;
    runner.write_file("kiv.yml", kModelsFolderProject);
    runner.write_file("models/orders.yml", "name: orders\n");
    runner.write_file("models/schema.yml",
                      "version: 2\nmodels:\n  - name: orders\n    description: \"" + std::string(5000, 'x') + "\"\n");
    expect_run(runner.run({"parse"}),
               runner.at_project(kModelsFolderOpening + passed_over("{P}/models/schema.yml") +
                                 one_model_parsed("models/orders.yml", "orders", 1)),
               "", 0);
}

// Past the YAML reader's depth limit even the dbt property-file check gives up:
// the file fails as the model reader reports it, and the file beside it parses.
TEST(ParseCommand, AFileNestedTooDeeplyFailsAndTheFileBesideItParses) {
    KiviRunner runner;
    runner.write_file("kiv.yml", kModelsFolderProject);
    runner.write_file("models/orders.yml", "name: orders\n");
    std::string nested = "1";
    // The value is wrapped in 128 levels of {a: ...}, deep enough for the YAML reader to give up.
    // The property-file check cannot tell the file's kind, so the model reader's error is what
    // gets reported.
    for (int level = 0; level < 128; ++level) nested = "{a: " + nested + "}";
    runner.write_file("models/schema.yml", "version: 2\nmodels: " + nested + "\n");
    RunResult result = runner.run({"parse"});

    // The position in this message comes from the YAML reader; it is not computed by the test.
    const std::string too_deep =
        "Failed to parse model file {P}/models/schema.yml: recursion limit exceeded at line 2 column 517";
    const std::string orders = "解析: models/orders.yml\n  ✅ 解析和验证: orders\n";
    const std::string deep =
        "解析: models/schema.yml\n  ❌ 解析语义模型文件 {P}/models/schema.yml 时出错: " + too_deep + "\n";
    // The two files come in the order the file system lists them.
    const bool orders_first = result.out.find(" models/orders.yml") < result.out.find(" models/schema.yml");
    expect_run(result,
               runner.at_project(kModelsFolderOpening + parsing_files(2) + "[1/2] " + (orders_first ? orders : deep) +
                                 "[2/2] " + (orders_first ? deep : orders) +
                                 parse_summary({.files = 2,
                                                .parsed = {{"orders", "models/orders.yml"}},
                                                .failed = {{"models/schema.yml", "<解析错误>", {too_deep}}}})),
               kFailed, 1);
}

// A folder with a kiv.yml of its own is a project: it is searched as a run
// inside it would search it.
TEST(ParseCommand, PathToARelativeDirectoryIsAlsoWhereTheProjectFileIsRead) {
    // The root kiv.yml names not_this_one; the expected pg shows that models/kiv.yml was read
    // instead. Paths are shown as given, "models", and the file is shown relative to it,
    // "sub/a.yml".
    KiviRunner runner;
    runner.write_file("kiv.yml", "data_source_name: not_this_one\n");
    runner.write_file("models/kiv.yml", "data_source_name: pg\nschema: s\n");
    runner.write_file("models/sub/a.yml", "name: a\n");
    expect_run(runner.run({"parse", "--path", "models"}), kOpening + R"(ℹ️  Global Data source: pg
ℹ️  Global Schema: s
  ✅ 在 models/kiv.yml 找到 kiv.yml
有效配置目录: models

ℹ️ 在 kiv.yml 中没有指定语义模型路径, 扫描目录: models
)" + one_model_parsed("sub/a.yml", "a"),
               "", 0);
}

// A file of the project the user stands in is read with the project's kiv.yml.
TEST(ParseCommand, PathToASingleFileOfTheProjectReadsItsProjectFile) {
    // The file path is shown as given, while the project file is found at the project root.
    KiviRunner runner;
    runner.write_file("kiv.yml", "data_source_name: pg\nschema: s\n");
    runner.write_file("sem/orders.yml", "name: orders\n");
    expect_run(runner.run({"parse", "--path", "sem/orders.yml"}),
               runner.at_project(kOpening + R"(ℹ️  Global Data source: pg
ℹ️  Global Schema: s
  ✅ 在 {P}/kiv.yml 找到 kiv.yml
有效配置目录: {P}

🔍 处理指定路径: sem/orders.yml
)" + one_model_parsed("sem/orders.yml", "orders")),
               "", 0);
}

// kiv.yml is not a model file, so nothing is found. The summary is built with every count at zero,
// and the run exits 0.
TEST(ParseCommand, PathToTheProjectFileSelectsNothingAndSucceeds) {
    KiviRunner runner;
    runner.write_file("kiv.yml", "data_source_name: pg\n");
    expect_run(runner.run({"parse", "--path", "kiv.yml"}),
               runner.at_project(kOpening + R"(ℹ️  Global Data source: pg
  ✅ 在 {P}/kiv.yml 找到 kiv.yml
有效配置目录: {P}

🔍 处理指定路径: kiv.yml

找到 0 个语义模型 .yml 文件要解析。

🤷 没有语义模型文件要解析。
)" + parse_summary({})),
               "", 0);
}

// A path that does not exist, and a file whose extension is not exactly ".yml" (including ".YML"),
// each end the run after the path line. The error goes to stderr and the status is 1.
TEST(ParseCommand, PathThatIsMissingOrNotAModelFileEndsAtOnce) {
    struct Case {
        std::string path;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"nope", "指定的路径不存在: nope\n"},
        {"missing/m.yml", "指定的路径不存在: missing/m.yml\n"},
        {"orders.yaml", "指定的路径不是有效的 .yml 文件或目录: orders.yaml\n"},
        {"ORDERS.YML", "指定的路径不是有效的 .yml 文件或目录: ORDERS.YML\n"},
    };
    // The .yaml and .YML files exist, so their errors are about the extension and not about a
    // missing path.
    KiviRunner runner;
    runner.write_file("orders.yaml", "name: orders\n");
    runner.write_file("ORDERS.YML", "name: orders\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        expect_run(runner.run({"parse", "--path", c.path}),
                   kOpening + without_project_file(c.path) + "\n🔍 处理指定路径: " + c.path + "\n", c.error, 1);
    }
}

// The kiv.yml error is only a warning, and the run goes on as if there were no project file.
// broken.yml then fails with the YAML reader's error, which is printed in the progress line and
// again in the summary.
TEST(ParseCommand, BrokenProjectFileAndBrokenModelFileAreReportedAndTheRunGoesOn) {
    KiviRunner runner;
    runner.write_file("kiv.yml", "schema: [unclosed\n");
    runner.write_file("broken.yml", "name: a\n  b: c\n");
    const std::string broken =
        "Failed to parse model file {P}/broken.yml: mapping values are not allowed in this context at line 2 column 4";
    expect_run(
        runner.run({"parse"}),
        runner.at_project(
            kOpening +
            R"(  ⚠️ 读取 kiv.yml 时出错: Failed to parse kiv.yml: did not find expected ',' or ']' at line 2 column 1. 继续解析文件或使用默认配置。
有效配置目录: {P}

ℹ️ 没有找到 kiv.yml 并且没有提供特定路径。扫描目录: {P}
)" + parsing_files(1) +
            "[1/1] 解析: broken.yml\n  ❌ 解析语义模型文件 {P}/broken.yml 时出错: " + broken + "\n" +
            parse_summary({.files = 1, .failed = {{"broken.yml", "<解析错误>", {broken}}}})),
        kFailed, 1);
}

// The first run fails because m.yml has no data source. Every line is compared byte for byte,
// including where each colour code starts and resets. The failed entry's file is empty, so its
// colour codes enclose nothing.
TEST(ParseCommand, ColoursAndStylesOfEachLine) {
    KiviRunner runner;
    runner.enable_color();
    runner.write_file("m.yml", "name: m\nschema: s\n");
    runner.write_file("ok.yml", "name: ok\ndata_source_name: pg\nschema: s\n");
    const RunResult failing = runner.run({"parse", "--path", "m.yml"});
    expect_run(
        failing,
        "\n"
        "\x1b[1m🚀 开始 KivAI 模型解析...\x1b[0m\n"
        "\n"
        "\x1b[2m⚙️ 正在查找 kiv.yml 配置...\x1b[0m\n"
        "ℹ️  No kiv.yml found at m.yml, using default configuration.\n"
        "  ℹ️ 在 \x1b[33mm.yml\x1b[0m 没有找到 kiv.yml。将直接解析文件或使用默认配置。\n"
        "有效配置目录: \x1b[2mm.yml\x1b[0m\n"
        "\n"
        "\x1b[2m🔍 处理指定路径: m.yml\x1b[0m\n"
        "\n"
        "找到 \x1b[36m1\x1b[0m 个语义模型 .yml 文件要解析。\n"
        "\n"
        "\x1b[2m✨ 开始解析和验证过程...\x1b[0m\n"
        "  ❌ 在 m.yml 中解析模型配置时出错: \x1b[31m模型 'm': data_source_name 无法解析。\x1b[0m\n"
        "\n"
        "\x1b[1;34m📊 解析命令总结\x1b[0m\n"
        "======================================\n"
        "已扫描文件数量                   : 1\n"
        "已处理文件数量                   : 1\n"
        "文件排除 (由于模式)  : \x1b[33m0\x1b[0m\n"
        "成功解析的模型        : \x1b[32m0\x1b[0m\n"
        "有错误的模型        : \x1b[31m1\x1b[0m\n"
        "\n"
        "❌ 有错误的模型:\n"
        "  - 文件: \x1b[36m\x1b[0m (模型: \x1b[35m<文件级解析错误>\x1b[0m):\n"
        "    - \x1b[31m模型 'm': data_source_name 无法解析。\x1b[0m\n"
        "======================================\n"
        "\x1b[1;33m⚠️ 一些模型文件解析/验证有错误。请检查上面的输出。\x1b[0m\n",
        kFailed, 1);

    // good/ has its own kiv.yml with an exclusion pattern and an exclusion tag, and only ok.yml is
    // left to parse.
    runner.write_file("good/kiv.yml",
                      "data_source_name: pg\nschema: s\nexclude_files: ['drafts/*']\nexclude_tags: [t]\n");
    runner.write_file("good/ok.yml", "name: ok\n");
    runner.write_file("good/drafts/x.yml", "name: x\n");
    // The tag is given in a "tags = [t]" line ahead of the YAML.
    runner.write_file("good/tagged.yml", "tags = [t]\nname: t\n");
    const RunResult passing = runner.run({"parse", "--path", "good"});
    EXPECT_EQ(passing.status, 0);
    EXPECT_EQ(passing.err, "");
    // Excluded paths are yellow, with the matched rule dim. The count of 2 in the summary is
    // yellow too.
    for (const std::string line : {
             "⛔ 排除文件: \x1b[33mgood/drafts/x.yml\x1b[0m (匹配模式: \x1b[2mdrafts/*\x1b[0m)\n",
             "⛔ 排除文件: \x1b[33mgood/tagged.yml\x1b[0m (匹配排除标签: \x1b[2mt\x1b[0m)\n",
             "\n[1/1] 解析: \x1b[36mok.yml\x1b[0m\n",
             "\n  ✅ 解析和验证: \x1b[35mok\x1b[0m\n",
             "\n文件排除 (由于模式)  : \x1b[33m2\x1b[0m\n",
             "\n  - \x1b[35mok\x1b[0m (in file: \x1b[2mok.yml\x1b[0m)\n",
         }) {
        EXPECT_NE(passing.out.find(line), std::string::npos) << line;
    }
    EXPECT_TRUE(passing.out.ends_with("\n\x1b[1;32m🎉 所有指定的模型文件解析成功!\x1b[0m\n")) << passing.out;

    // The run starts inside plain, and the listed path is absolute. The sem folder is never
    // created, so only the path line is checked here.
    runner.write_file("plain/kiv.yml", "semantic_model_paths: [sem]\n");
    runner.set_working_dir(runner.path("plain"));
    const RunResult listed = runner.run({"parse"});
    EXPECT_NE(listed.out.find("\n\x1b[2mℹ️ 使用 kiv.yml 中的有效语义模型路径:\x1b[0m\n  - 路径: " +
                              runner.path("plain/sem").string() + ", 上下文: \x1b[2mGlobal/Default\x1b[0m\n"),
              std::string::npos)
        << listed.out;
    // With a broken kiv.yml, the warning, the line about searching the directory and the line
    // saying nothing was found are all yellow. plain holds no model file, so nothing is parsed.
    runner.write_file("plain/kiv.yml", "schema: [\n");
    const RunResult unconfigured = runner.run({"parse"});
    EXPECT_NE(unconfigured.out.find("\n  ⚠️ 读取 kiv.yml 时出错: \x1b[33mFailed to parse kiv.yml: "),
              std::string::npos)
        << unconfigured.out;
    EXPECT_NE(
        unconfigured.out.find("\n\x1b[33mℹ️ 没有找到 kiv.yml 并且没有提供特定路径。扫描目录: " +
                              runner.path("plain").string() + "\x1b[0m\n"),
        std::string::npos)
        << unconfigured.out;
    EXPECT_NE(unconfigured.out.find("\n\x1b[33m🤷 没有语义模型文件要解析。\x1b[0m\n"), std::string::npos)
        << unconfigured.out;
}

}  // namespace

}  // namespace e2e_parse_test
