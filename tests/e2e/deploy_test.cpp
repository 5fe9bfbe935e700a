// `kivi deploy` run as a user would, against the service double: every line
// of stdout and stderr, the exit status and what the service received.
// Directories searched hold at most one model file each, so that the file
// system's order of entries cannot change the output.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/closed_port.hpp"
#include "support/command_summaries.hpp"
#include "support/kivi_runner.hpp"
#include "support/service_double.hpp"
#include "support/text_match.hpp"

namespace e2e_deploy_test {

namespace {

using kivi_test::deploy_summary;
using kivi_test::dry_run_summary;
using kivi_test::KiviRunner;
using kivi_test::RecordedRequest;
using kivi_test::Reply;
using kivi_test::RunResult;
using kivi_test::ServiceDouble;

// The path of the key check; the fixture answers it with an acceptance.
constexpr const char* kValidate = "/api/v1/api_keys/validate";
// The single upload that carries every model.
constexpr const char* kDeploy = "/api/v1/datasets/deploy";
// The last stderr line of a run in which some model failed. Tests append it to their expected
// stderr.
constexpr const char* kFailed = "一些模型部署失败\n";
// The service's verdict accepting a model "orders" of data source "pg" and schema "s".
constexpr const char* kOrdersAccepted =
    R"({"success":true,"model_name":"orders","data_source_name":"pg","schema":"s","errors":[]})";

// What deploy prints as it takes up models/orders.yml, the one file of the
// section `section`'s semantic-model directory, and finds its SQL file.
std::string orders_taken_up(const std::string& section) {
    // The counter reads [0/1] while the file is parsed and [1/1] once its model is taken up. {P}
    // stands for the project directory until fill() replaces it.
    return "\n[0/1] 处理: models/orders.yml\n状态: 解析项目 '" + section + "' 中的模型 'orders.yml'...\n\n" +
           "[1/1] 处理: orders (from orders.yml in project '" + section + "')\n" + R"(状态: 解析模型 'orders' 的 SQL...
   ➡️ 找到模型 'orders' 的 SQL 文件: {P}/models/orders.sql
   👍 模型 'orders' 准备部署.

ℹ️  从 kiv.yml 中处理了 semantic_model_paths。跳过扫描单个 .yml 文件。
)";
}

// The start of every run in the project directory, up to the project file's outcome.
const std::string kStart = R"(
🚀 开始 KivAI 部署过程...
工作目录: {P}

[0/0] 处理: 
状态: 正在搜索 kiv.yml 配置...
)";

// Each test starts with a fresh service double that accepts every key and answers uploads with an
// empty result list. A credentials file points at the double with key-1, and tests replace the
// answers before they run.
class DeployCommand : public testing::Test {
protected:
    void SetUp() override {
        auto started = ServiceDouble::start();
        ASSERT_TRUE(started) << started.error().outermost();
        server_ = std::move(*started);
        // A fixed reply that ignores the key, unlike the body-dependent one in DeployDestination.
        server_->answer(kValidate, Reply::json(200, R"({"valid":true})"));
        server_->answer(kDeploy, Reply::json(200, R"({"results":[]})"));
        save_api_key("key-1");
    }

    // Saves the double's address with this API key, as `kivi auth` would.
    void save_api_key(const std::string& key) const {
        // Overwrites any earlier file, so a test may switch keys before running.
        runner_.write_file(runner_.home() / ".kivi/credentials.yml",
                           "url: '" + server_->base_url() + "'\napi_key: '" + key + "'\n");
    }

    // The text with "{P}" replaced by the project directory and "{U}" by the service's URL.
    std::string fill(std::string text) const {
        // {P} is replaced first through at_project, then {U} with the double's base URL, in every
        // place each appears.
        return kivi_test::replace_all(runner_.at_project(std::move(text)), "{U}", server_->base_url());
    }

    void expect_run(const RunResult& result, const std::string& out, const std::string& err, int status) const {
        // The fixture's version fills both expected texts before handing them to the shared
        // comparison.
        kivi_test::expect_run(result, fill(out), fill(err), status);
    }

    // Keeps the recorded order, so callers can index the upload or count the checks.
    std::vector<RecordedRequest> requests_to(const std::string& path) const {
        std::vector<RecordedRequest> found;
        for (auto& request : server_->requests()) {
            if (request.path == path) found.push_back(request);
        }
        return found;
    }

    // Two sections, each with one semantic-model directory holding one model.
    void write_two_section_project() const {
        // Global data_source_name and schema apply to both sections. The first section is named
        // shop and adds a database and a model path. The second has no name, so the output calls
        // it DefaultProjectContext, and it takes the global values.
        runner_.write_file("kiv.yml", R"(data_source_name: pg
schema: top_schema
projects:
  - name: shop
    database: warehouse
    model_paths: [models]
    semantic_model_paths: [sem/shop]
  - semantic_model_paths: [sem/other]
)");
        // One dimension, one measure and one entity. Each shows up as a column or a relationship
        // in the upload body.
        runner_.write_file("sem/shop/orders.yml", R"(name: orders
description: All orders
dimensions:
  - name: status
    type: text
    searchable: true
measures:
  - name: amount
    description: Total
entities:
  - name: customers
    source_col: customer_id
    ref_col: id
)");
        // orders' SQL is found under the shop section's model path.
        runner_.write_file("models/orders.sql", "select * from raw.orders\n");
        // customers has no SQL file and overrides the schema. Its SQL is generated as SELECT *
        // FROM crm.customers.
        runner_.write_file("sem/other/customers.yml", "name: customers\nschema: crm\n");
    }

    // What a run of write_two_section_project() prints up to the upload.
    static std::string two_section_preparation() {
        // The counters run across sections: shop's file shows [0/1] and [1/1], then the second
        // section's shows [1/2] and [2/2] as the total grows to two.
        return kStart + R"(ℹ️  Global Data source: pg
ℹ️  Global Schema: top_schema
✅ 在 {P}/kiv.yml 找到 kiv.yml 配置

🔍 扫描语义模型目录用于项目 'shop': sem/shop

[0/1] 处理: sem/shop/orders.yml
状态: 解析项目 'shop' 中的模型 'orders.yml'...

[1/1] 处理: orders (from orders.yml in project 'shop')
状态: 解析模型 'orders' 的 SQL...
   ➡️ 找到模型 'orders' 的 SQL 文件: {P}/models/orders.sql
   👍 模型 'orders' 准备部署.

🔍 扫描语义模型目录用于项目 'DefaultProjectContext': sem/other

[1/2] 处理: sem/other/customers.yml
状态: 解析项目 'DefaultProjectContext' 中的模型 'customers.yml'...

[2/2] 处理: customers (from customers.yml in project 'DefaultProjectContext')
状态: 解析模型 'customers' 的 SQL...
   ⚠️ 未找到模型 'customers' 的 SQL 文件 (搜索相对于 '{P}'). 定义模型的文件: {P}/sem/other/customers.yml. 生成默认 SQL.
   👍 模型 'customers' 准备部署.

ℹ️  从 kiv.yml 中处理了 semantic_model_paths。跳过扫描单个 .yml 文件。
)";
    }

    // The service's answer to write_two_section_project(): orders accepted,
    // customers refused with these errors (JSON objects, comma-separated).
    void answer_customers_refused(const std::string& errors) const {
        // The caller's errors are spliced into customers' errors array, so they must be
        // comma-separated JSON objects with no brackets.
        server_->answer(kDeploy, Reply::json(200, std::string(R"({"results":[
        {"success":true,"model_name":"orders","data_source_name":"pg","schema":"top_schema","errors":[]},
        {"success":false,"model_name":"customers","data_source_name":"pg","schema":"crm","errors":[)") +
                                                      errors + "]}]}"));
    }

    // Runs a deploy of write_two_section_project() whose upload the service
    // redirects to `location` on another origin: both models fail with the
    // refusal, which names the location as `shown`, and no part of the test
    // keys ("Zq9") shows anywhere.
    void expect_redirect_refused(const std::string& location, const std::string& shown) const {
        // A port with nothing listening, so a followed redirect could reach no service at all.
        const std::string closed = "http://127.0.0.1:" + std::to_string(kivi_test::closed_port());
        // 307 asks for the same POST, body included, to be repeated at the new location.
        server_->answer(kDeploy, Reply::redirect(closed + location, 307));
        const RunResult result = runner_.run({"deploy"});
        EXPECT_EQ(result.status, 1);
        const std::string message =
            "POST /api/v1/datasets/deploy request failed: redirect to another origin refused for url (" + closed +
            shown + ")";
        const std::string failure = "API 部署失败: " + message;
        // Both models fail with the same message, and the run ends before any verification output.
        EXPECT_EQ(result.out, fill(two_section_preparation() + "\n🚀 部署 2 个模型到 KivAI Cloud...\n" +
                                   deploy_summary({.failed = {{"orders.yml", "orders", {failure}},
                                                              {"customers.yml", "customers", {failure}}}})));
        // Only the start of stderr is fixed; the cause chain after it is not.
        EXPECT_TRUE(result.err.starts_with("❌ 部署 API 调用期间发生严重错误: " + message + "\n详细错误: " + message))
            << result.err;
        // The callers' keys all contain "Zq9", so any fragment of a key that shows would be caught
        // here.
        for (const std::string* stream : {&result.out, &result.err}) {
            EXPECT_FALSE(kivi_test::contains(*stream, "Zq9")) << *stream;
        }
    }

    // What a run of write_two_section_project() prints from the upload to the
    // summary, when the service answers for both models.
    static std::string two_section_verification() {
        // One block per verdict, in the service's order, with the schema each verdict names.
        return R"(
🚀 部署 2 个模型到 KivAI Cloud...

🔬 验证 KivAI Cloud 的部署结果...

🔍 验证模型: orders
   数据源: pg
   模式: top_schema

🔍 验证模型: customers
   数据源: pg
   模式: crm
)";
    }

    // What the search for kiv.yml says when there is none at `shown`.
    static std::string without_project_file(const std::string& shown) {
        // clang-format off
        return "ℹ️  No kiv.yml found at " + shown + ", using default configuration.\n"
               "ℹ️  在 " + shown + " 没有找到 kiv.yml, 需要模型文件中的完整配置或使用默认配置.\n"
               "ℹ️  没有 kiv.yml 加载。现在尝试扫描当前/目标目录以查找单个 .yml 文件。\n";
        // clang-format on
    }

    // What a run prints up to the verdicts when the project directory holds
    // one model file, orders.yml, and no kiv.yml.
    static std::string one_model_upload() {
        // There is no kiv.yml, so the project directory itself is scanned. orders.yml has no SQL
        // beside it and gets a default.
        return kStart + without_project_file("{P}") + R"(
Found 1 individual model .yml files to process.

[1/1] 处理: orders.yml
状态: 解析单个模型文件...
   ⚠️ 未找到模型 'orders' 的 SQL 文件 (搜索相对于 '{P}'). 定义模型的文件: {P}/orders.yml. 生成默认 SQL.
   👍 模型 'orders' 从单个文件准备就绪。

🚀 部署 1 个模型到 KivAI Cloud...

🔬 验证 KivAI Cloud 的部署结果...
)";
    }

    // A whole run that finds neither kiv.yml nor a model file at `shown`.
    static std::string nothing_found(const std::string& shown) {
        // No files found means no upload, and the summary is the empty one.
        return kStart + without_project_file(shown) +
               "\nFound 0 individual model .yml files to process.\n\n🤷 没有模型要部署。\n" +
               deploy_summary({});
    }

    // Each test's project and home directories; runs within a test share them.
    KiviRunner runner_;
    // Owned by the fixture, and recreated for each test in SetUp.
    std::unique_ptr<ServiceDouble> server_;
};

// customers' verdict carries an unknown "extra" field, and the run still succeeds.
TEST_F(DeployCommand, DeploysEveryModelInOneRequest) {
    write_two_section_project();
    server_->answer(kDeploy, Reply::json(200, R"({"results":[
        {"success":true,"model_name":"orders","data_source_name":"pg","schema":"top_schema","errors":[]},
        {"success":true,"model_name":"customers","data_source_name":"pg","schema":"crm","errors":[],"extra":1}]})"));
    // Both accepted: stderr is empty and the status is 0.
    expect_run(runner_.run({"deploy"}),
               two_section_preparation() + two_section_verification() + deploy_summary({.new_models = 2}), "", 0);

    // The check before the command, the command's own check, the credentials file's check.
    EXPECT_EQ(requests_to(kValidate).size(), 3u);
    const auto deploys = requests_to(kDeploy);
    ASSERT_EQ(deploys.size(), 1u);
    const RecordedRequest& sent = deploys[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.header("Authorization"), "Bearer key-1");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    // The body pins the mapping. customers' database is null because only shop sets one, and a
    // missing description becomes "". The entity becomes a LEFT relationship, and a measure is
    // searchable:false. yml_file is the model re-serialised with every field filled in, not the
    // file as written.
    EXPECT_EQ(
        sent.body,
        R"([{"id":null,"data_source_name":"pg","env":"dev","type":"view","name":"orders","model":"orders",)"
        R"("schema":"top_schema","database":"warehouse","description":"All orders",)"
        R"("sql_definition":"select * from raw.orders\n",)"
        R"("entity_relationships":[{"name":"customers","expr":"customer_id","type":"LEFT"}],)"
        R"("columns":[{"name":"status","description":"","semantic_type":"dimension","expr":null,"type":"text",)"
        R"("agg":null,"searchable":true},{"name":"amount","description":"Total","semantic_type":"measure",)"
        R"("expr":null,"type":null,"agg":null,"searchable":false}],)"
        R"("yml_file":"name: orders\ndescription: All orders\ndata_source_name: pg\ndatabase: warehouse\n)"
        R"(schema: top_schema\ndimensions:\n  - name: status\n    description: null\n    type: text\n)"
        R"(    searchable: true\n    options: null\nmeasures:\n  - name: amount\n    description: Total\n)"
        R"(    type: null\nmetrics: []\nfilters: []\nentities:\n  - name: customers\n    source_col: customer_id\n)"
        R"(    ref_col: id\n    type: null\n    cardinality: null\n    description: null\n"},)"
        R"({"id":null,"data_source_name":"pg","env":"dev","type":"view","name":"customers","model":"customers",)"
        R"("schema":"crm","database":null,"description":"","sql_definition":"SELECT * FROM crm.customers",)"
        R"("entity_relationships":null,"columns":[],)"
        R"("yml_file":"name: customers\ndescription: null\ndata_source_name: pg\nschema: crm\ndimensions: []\n)"
        R"(measures: []\nmetrics: []\nfilters: []\nentities: []\n"}])");
}

// kiv.yml points the semantic-model scan at the dbt models folder. schema.yml,
// staging/_sources.yml and exposures.yml are skipped as property files and counted as excluded: 3.
TEST_F(DeployCommand, DbtPropertyFilesAmongTheModelsArePassedOverAsExcluded) {
    runner_.write_file("kiv.yml", R"(projects:
  - name: shop
    data_source_name: pg
    schema: s
    model_paths: [models]
    semantic_model_paths: [models]
)");
    runner_.write_file("models/orders.sql", "select 1\n");
    runner_.write_file("models/orders.yml", "name: orders\n");
    runner_.write_file("models/schema.yml", "version: 2\nmodels:\n  - name: orders\n    description: Orders\n");
    runner_.write_file("models/staging/_sources.yml", "version: 2\nsources:\n  - name: raw\n");
    runner_.write_file("models/exposures.yml", "exposures:\n  - name: weekly\n    type: dashboard\n");
    server_->answer(kDeploy, Reply::json(200, R"({"results":[
        {"success":true,"model_name":"orders","data_source_name":"pg","schema":"s","errors":[]}]})"));
    // The three exclusion lines are written in sorted path order to match the sorting applied to
    // the output.
    const std::string preparation = kStart + R"(✅ 在 {P}/kiv.yml 找到 kiv.yml 配置

🔍 扫描语义模型目录用于项目 'shop': models
⛔ 排除文件: {P}/models/exposures.yml (dbt 属性文件，不是语义模型)
⛔ 排除文件: {P}/models/schema.yml (dbt 属性文件，不是语义模型)
⛔ 排除文件: {P}/models/staging/_sources.yml (dbt 属性文件，不是语义模型)
)" + orders_taken_up("shop");
    struct Case {
        std::vector<std::string> args;
        std::string rest;  // what follows the preparation
    };
    const std::vector<Case> cases = {
        {{"deploy", "--dry-run"}, dry_run_summary({{.name = "orders", .data_source = "pg", .schema = "s"}})},
        {{"deploy"}, R"(
🚀 部署 1 个模型到 KivAI Cloud...

🔬 验证 KivAI Cloud 的部署结果...

🔍 验证模型: orders
   数据源: pg
   模式: s
)" + deploy_summary({.new_models = 1, .excluded = 3})},
    };
    // The dry run comes first and sends nothing. Requests are cleared before each run, so only the
    // real deploy's requests remain for the checks below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        server_->clear_requests();
        RunResult result = runner_.run(c.args);
        // The exclusion lines come in directory-listing order, so they are put into a fixed order
        // before the comparison.
        result.out = kivi_test::with_runs_sorted(result.out, "⛔ 排除文件: ");
        expect_run(result, preparation + c.rest, "", 0);
    }
    const auto deploys = requests_to(kDeploy);
    ASSERT_EQ(deploys.size(), 1u);
    // The upload starts with orders, and the missing "},{\"id\"" shows no second model object
    // follows.
    EXPECT_TRUE(deploys[0].body.starts_with(R"([{"id":null,"data_source_name":"pg","env":"dev","type":"view",)"
                                            R"("name":"orders",)"))
        << deploys[0].body;
    EXPECT_FALSE(kivi_test::contains(deploys[0].body, R"(},{"id")")) << deploys[0].body;
}

// A property file longer than the start the search reads first, its quoted
// description running on past that start: the start alone settles nothing.
TEST_F(DeployCommand, ADbtPropertyFileLongerThanTheStartReadFirstIsPassedOver) {
    // Top-level keys with no projects list: the scan runs under the global section label.
    runner_.write_file("kiv.yml",
                       "data_source_name: pg\nschema: s\nmodel_paths: [models]\nsemantic_model_paths: [models]\n");
    runner_.write_file("models/orders.sql", "select 1\n");
    runner_.write_file("models/orders.yml", "name: orders\n");
    // 5000 characters push the description's closing quote past whatever the scan reads first. The
    // file is excluded all the same.
    runner_.write_file("models/schema.yml",
                       "version: 2\nmodels:\n  - name: orders\n    description: \"" + std::string(5000, 'x') + "\"\n");
    expect_run(runner_.run({"deploy", "--dry-run"}), kStart + R"(ℹ️  Global Data source: pg
ℹ️  Global Schema: s
ℹ️  Global Model paths: ["models"]
✅ 在 {P}/kiv.yml 找到 kiv.yml 配置

🔍 扫描语义模型目录用于项目 '全局/默认': models
⛔ 排除文件: {P}/models/schema.yml (dbt 属性文件，不是语义模型)
)" + orders_taken_up("全局/默认") + dry_run_summary({{.name = "orders", .data_source = "pg", .schema = "s"}}),
               "", 0);
}

TEST_F(DeployCommand, TheProjectFileNamedAsAModelPathIsNoModel) {
    // kiv.yml itself is given as a model path. It is listed among the scanned paths but never
    // taken as a model, so only models/orders.yml is found.
    runner_.write_file("kiv.yml", "data_source_name: pg\nschema: s\nmodel_paths: [kiv.yml, models]\n");
    runner_.write_file("models/orders.yml", "name: orders\n");
    runner_.write_file("models/orders.sql", "select 1\n");
    expect_run(runner_.run({"deploy", "--dry-run"}), kStart + R"(ℹ️  Global Data source: pg
ℹ️  Global Schema: s
ℹ️  Global Model paths: ["kiv.yml", "models"]
✅ 在 {P}/kiv.yml 找到 kiv.yml 配置
ℹ️  在 kiv.yml 中没有找到特定的 semantic_model_paths 或从项目中处理。现在尝试基于 model_paths 配置扫描单个 .yml 文件。

ℹ️  使用有效的模型路径进行单个 .yml 扫描:
   - 路径: {P}/kiv.yml, 上下文: 全局/默认
   - 路径: {P}/models, 上下文: 全局/默认

Found 1 individual model .yml files to process.

[1/1] 处理: models/orders.yml
状态: 解析单个模型文件...
   ➡️ 找到模型 'orders' 的 SQL 文件: {P}/models/orders.sql
   👍 模型 'orders' 从单个文件准备就绪。
)" + dry_run_summary({{.name = "orders", .data_source = "pg", .schema = "s"}}),
               "", 0);
}

// error_type may be a string or an object such as {"TypeMismatch":null}. Both print as the type
// name. Suggestions are gathered after all errors, and a refusal with no errors still fails its
// model.
TEST_F(DeployCommand, RejectedModelWithErrorsColumnsAndSuggestions) {
    write_two_section_project();
    server_->answer(kDeploy, Reply::json(200, R"({"results":[
        {"success":false,"model_name":"orders","data_source_name":"pg","schema":"top_schema","errors":[
            {"error_type":"ColumnNotFound","column_name":"amount","message":"column amount does not exist",
             "suggestion":"Did you mean amount_usd?"},
            {"error_type":{"TypeMismatch":null},"message":"status is not text","column_name":null},
            {"error_type":"TableNotFound","message":"no table raw.orders","suggestion":"Run dbt first"}]},
        {"success":false,"model_name":"customers","data_source_name":"pg","schema":"crm","errors":[]}]})"));
    expect_run(
        runner_.run({"deploy"}),
        two_section_preparation() + two_section_verification() +
            deploy_summary({.failed = {{"orders.yml",
                                        "orders",
                                        {"column amount does not exist", "status is not text", "no table raw.orders"}},
                                       {"customers.yml", "customers"}}}),
        std::string(R"(❌ 验证失败: orders
   Errors:
     - ColumnNotFound: column amount does not exist
       Column: amount
     - TypeMismatch: status is not text
     - TableNotFound: no table raw.orders

💡 Suggestions:
   - Did you mean amount_usd?
   - Run dbt first
❌ 验证失败: customers
)") + kFailed,
        1);
}

// The text without the style escapes the program writes itself.
std::string without_own_styles(std::string text) {
    // Removes only sequences of ESC [ digits or ';' ending in 'm'. Any other ESC is stepped over.
    // Example: "\x1b[31mA" gives end 4, which is 'm', so five bytes are erased, leaving "A".
    for (size_t at = text.find("\x1b["); at != std::string::npos; at = text.find("\x1b[", at)) {
        const size_t end = text.find_first_not_of("0123456789;", at + 2);
        if (end != std::string::npos && text[end] == 'm') {
            text.erase(at, end + 1 - at);
        } else {
            ++at;
        }
    }
    return text;
}

TEST_F(DeployCommand, VerdictTextsAreShownWithTheirControlCharactersEscaped) {
    runner_.enable_color();
    write_two_section_project();
    server_->answer(kDeploy, Reply::json(200, R"({"results":[
        {"success":false,"model_name":"orders","data_source_name":"pg","schema":"top_schema","errors":[
            {"error_type":"ColumnNotFound","column_name":"amount\u001b[1A","message":"\u001b]0;owned\u0007gone\r",
             "suggestion":"\u001b[2J\u001b[8mhidden"}]}]})"));
    const RunResult result = runner_.run({"deploy"});
    EXPECT_EQ(result.status, 1);
    // These are the program's own colour codes, used for the model name, the column and the
    // summary's error.
    const std::string red = "\x1b[31m", yellow = "\x1b[33m", magenta = "\x1b[35m", reset = "\x1b[0m";
    for (const std::string& line : std::vector<std::string>{
             "❌ 验证失败: " + magenta + "orders" + reset + "\n",
             "     - ColumnNotFound: \\u{1b}]0;owned\\u{7}gone\\u{d}\n",
             "       Column: " + yellow + "amount\\u{1b}[1A" + reset + "\n", "   - \\u{1b}[2J\\u{1b}[8mhidden\n"}) {
        EXPECT_NE(result.err.find(line), std::string::npos) << line << "\nin:\n" << result.err;
    }
    // The summary on stdout shows the message escaped the same way, inside red.
    const std::string summary = "     Error: " + red + "\\u{1b}]0;owned\\u{7}gone\\u{d}" + reset + "\n";
    EXPECT_NE(result.out.find(summary), std::string::npos) << result.out;
    // Nothing else reaches the terminal as it is.
    for (const std::string* stream : {&result.out, &result.err}) {
        // With the program's own styles removed, no raw ESC, CR or BEL may remain in either
        // stream.
        EXPECT_EQ(without_own_styles(*stream).find_first_of("\x1b\r\x07"), std::string::npos) << *stream;
    }
}

// Every way the upload fails (a 500, an unreadable body, no answer, a redirect to another origin)
// fails both models with the same message. Each run ends with status 1.
TEST_F(DeployCommand, FailedUploadFailsEveryModel) {
    const std::string closed = "http://127.0.0.1:" + std::to_string(kivi_test::closed_port());
    struct Case {
        const char* name;
        Reply reply;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"status 500", Reply::text(500, "database down", "text/plain"),
         "POST /api/v1/datasets/deploy failed with status 500 Internal Server Error: database down"},
        {"unreadable answer", Reply::json(200, R"({"results":[{"success":true}]})"),
         "Failed to parse successful deploy response: error decoding response body"},
        {"no answer", Reply::no_answer(),
         "POST /api/v1/datasets/deploy request failed: error sending request for url (" + server_->base_url() +
             kDeploy + ")"},
        // The models and the key are not carried to another service.
        {"redirected to another service", Reply::redirect(closed + kDeploy, 307),
         "POST /api/v1/datasets/deploy request failed: redirect to another origin refused for url (" + closed +
             kDeploy + ")"},
    };
    write_two_section_project();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the reply changes between cases; the project written once serves all four.
        server_->answer(kDeploy, c.reply);
        const RunResult result = runner_.run({"deploy"});
        EXPECT_EQ(result.status, 1);
        const std::string failure = "API 部署失败: " + c.message;
        EXPECT_EQ(result.out, fill(two_section_preparation() + "\n🚀 部署 2 个模型到 KivAI Cloud...\n" +
                                   deploy_summary({.failed = {{"orders.yml", "orders", {failure}},
                                                              {"customers.yml", "customers", {failure}}}})));
        const std::string start = "❌ 部署 API 调用期间发生严重错误: " + c.message + "\n详细错误: " + c.message;
        // The stderr prefix and the final kFailed line are fixed, while the cause chain between
        // them may vary.
        EXPECT_EQ(result.err.substr(0, start.size()), start);
        EXPECT_EQ(result.err.substr(result.err.size() - std::string(kFailed).size()), kFailed);
    }
}

// An API key with a blank, so that its URL-encoded forms differ from it.
constexpr const char* kQuotedKey = "sk-Zq9 key";

TEST_F(DeployCommand, AcceptedAnswerThatQuotesTheKeyShowsItMasked) {
    save_api_key(kQuotedKey);
    write_two_section_project();
    // As it came, \u-escaped and URL-encoded in either case.
    answer_customers_refused(R"(
            {"error_type":"DataSourceError","message":"login with sk-Zq9 key refused",
             "suggestion":"See https://kivai.example/keys?k=sk-Zq9+key"},
            {"error_type":"DataSourceError","column_name":"sk-Zq9\u0020key","message":"key sk%2DZq9%20key, sk%2dZq9+key"})");
    const std::string verification = two_section_verification();
    expect_run(runner_.run({"deploy"}),
               two_section_preparation() + verification +
                   deploy_summary({.new_models = 1,
                                   .failed = {{"customers.yml",
                                               "customers",
                                               {"login with ******** refused", "key ********, ********"}}}}),
               std::string(R"(❌ 验证失败: customers
   Errors:
     - DataSourceError: login with ******** refused
     - DataSourceError: key ********, ********
       Column: ********

💡 Suggestions:
   - See https://kivai.example/keys?k=********
)") + kFailed,
               1);
}

TEST_F(DeployCommand, RefusedRedirectWhoseLocationHoldsTheKeyNamesItMasked) {
    // A blank and a dot segment, so the redirect URL built from this key differs from the key
    // itself.
    save_api_key("sk-Zq9 /../key");
    write_two_section_project();
    // The key as it is in the Location; the URL made of it holds it
    // re-encoded, or, past the dot segment, only in part.
    for (const char* place : {"/steal?key=", "/steal/"}) {
        SCOPED_TRACE(place);
        // The shown location is the place with the key masked, for both a query string and a path.
        expect_redirect_refused(std::string(place) + "sk-Zq9 /../key", std::string(place) + "********");
    }
}

// An API key with "+" and "/", which a path escaper echoes as "Zq9v+YmFy%2FYmF6==".
constexpr const char* kPlusKey = "Zq9v+YmFy/YmF6==";

TEST_F(DeployCommand, AVerdictAndARefusedLocationThatEchoTheKeyPathEscapedShowItMasked) {
    save_api_key(kPlusKey);
    write_two_section_project();
    // The verdict echoes the key with "/" escaped as %2F, and it must still be masked.
    answer_customers_refused(R"({"error_type":"DataSourceError","message":"key Zq9v+YmFy%2FYmF6== refused"})");
    expect_run(
        runner_.run({"deploy"}),
        two_section_preparation() + two_section_verification() +
            deploy_summary({.new_models = 1, .failed = {{"customers.yml", "customers", {"key ******** refused"}}}}),
        std::string("❌ 验证失败: customers\n   Errors:\n     - DataSourceError: key ******** refused\n") + kFailed, 1);

    // The same escaped form in a refused redirect's location.
    expect_redirect_refused("/steal/Zq9v+YmFy%2FYmF6==", "/steal/********");
}

TEST_F(DeployCommand, UploadWithoutAnswerShowsTheUnderlyingCauseInTheDetail) {
    write_two_section_project();
    server_->answer(kDeploy, Reply::no_answer());
    const RunResult result = runner_.run({"deploy"});
    const std::string message = "POST /api/v1/datasets/deploy request failed: error sending request for url (" +
                                server_->base_url() + kDeploy + ")";
    // Below the detail line, the source error is printed after "Caused by:", indented four spaces.
    EXPECT_NE(result.err.find("详细错误: " + message + "\n\nCaused by:\n    "), std::string::npos) << result.err;
}

// A semantic-model path that does not exist fails under its own path, with a made-up model name.
// Nothing is uploaded, and the run ends with status 1.
TEST_F(DeployCommand, MissingSemanticModelDirectory) {
    runner_.write_file("kiv.yml", "projects:\n  - name: shop\n    semantic_model_paths: [nope]\n");
    const std::string not_found = "指定的语义模型路径不是目录或不存在于项目 'shop': {P}/nope";
    expect_run(runner_.run({"deploy"}), kStart + R"(✅ 在 {P}/kiv.yml 找到 kiv.yml 配置

🔍 扫描语义模型目录用于项目 'shop': nope
⚠️  在 kiv.yml 项目中指定了语义模型路径，但可能没有生成模型或目录为空/不可访问。现在尝试基于更广泛的 model_paths 配置扫描单个 .yml 文件。

Found 0 individual model .yml files to process.

🤷 没有模型要部署。
)" + deploy_summary({.failed = {{"{P}/nope", "project_shop_dir_not_found", {not_found}}}}),
               "❌ " + not_found + "\n" + kFailed, 1);
    EXPECT_TRUE(requests_to(kDeploy).empty());
}

// A parse failure in the project-path phase still counts that phase as done. The scan of single
// files does not run, so good.yml is never found.
TEST_F(DeployCommand, UnparsableFileEndsTheProjectPathPhase) {
    runner_.write_file("kiv.yml", "data_source_name: pg\nschema: s\nprojects:\n  - semantic_model_paths: [sem]\n");
    runner_.write_file("sem/bad.yml", "name: [unclosed\n");
    runner_.write_file("good.yml", "name: good\n");  // would be found by the individual-file phase
    const std::string unparsable =
        "Failed to parse model file {P}/sem/bad.yml: did not find expected ',' or ']' at line 2 column 1";
    expect_run(runner_.run({"deploy"}), kStart + R"(ℹ️  Global Data source: pg
ℹ️  Global Schema: s
✅ 在 {P}/kiv.yml 找到 kiv.yml 配置

🔍 扫描语义模型目录用于项目 'DefaultProjectContext': sem

[0/1] 处理: sem/bad.yml
状态: 解析项目 'DefaultProjectContext' 中的模型 'bad.yml'...

ℹ️  从 kiv.yml 中处理了 semantic_model_paths。跳过扫描单个 .yml 文件。

🤷 没有模型要部署。
)" + deploy_summary({.failed = {{"sem/bad.yml", "parse_failed", {unparsable}}}}),
               "❌ 处理 sem/bad.yml 时出错: 解析模型文件 '{P}/sem/bad.yml' 时出错: " + unparsable + "\n" + kFailed, 1);
}

// Both semantic folders hold no .yml file, so the scan falls back to single files. It uses shop's
// own model path under the shop context, not the global one. The model takes the data source from
// shop and the schema from the top level.
TEST_F(DeployCommand, EmptyDirectoriesFallThroughToTheIndividualFilePhase) {
    runner_.write_file("kiv.yml", R"(schema: top
model_paths: [models]
projects:
  - name: shop
    data_source_name: pg
    model_paths: [models/shop]
    semantic_model_paths: [sem/empty]
  - name: other
    semantic_model_paths: [sem/also_empty]
)");
    runner_.write_file("sem/empty/notes.txt", "no models here\n");
    runner_.write_file("sem/also_empty/.keep", "");
    runner_.write_file("models/shop/orders.yml", "name: orders\n");
    runner_.write_file("models/shop/orders.sql", "select 1\n");
    expect_run(runner_.run({"deploy", "--dry-run"}), kStart + R"(ℹ️  Global Schema: top
ℹ️  Global Model paths: ["models"]
✅ 在 {P}/kiv.yml 找到 kiv.yml 配置

🔍 扫描语义模型目录用于项目 'shop': sem/empty
ℹ️  在目录中没有找到 .yml 文件: {P}/sem/empty

🔍 扫描语义模型目录用于项目 'other': sem/also_empty
ℹ️  在目录中没有找到 .yml 文件: {P}/sem/also_empty
⚠️  在 kiv.yml 项目中指定了语义模型路径，但可能没有生成模型或目录为空/不可访问。现在尝试基于更广泛的 model_paths 配置扫描单个 .yml 文件。

ℹ️  使用有效的模型路径进行单个 .yml 扫描:
   - 路径: {P}/models/shop, 上下文: shop

Found 1 individual model .yml files to process.

[1/1] 处理: models/shop/orders.yml
状态: 解析单个模型文件...
   ➡️ 找到模型 'orders' 的 SQL 文件: {P}/models/shop/orders.sql
   👍 模型 'orders' 从单个文件准备就绪。
)" + dry_run_summary({{.name = "orders", .data_source = "pg", .schema = "top"}}),
               "", 0);
}

// The path is relative to the working directory. The orders.yml in the working directory is
// ignored, and the generated SQL joins database, schema and name.
TEST_F(DeployCommand, PathToAnotherDirectory) {
    runner_.write_file("elsewhere/proj/orders.yml", "name: orders\ndata_source_name: pg\nschema: s\ndatabase: db\n");
    runner_.write_file("orders.yml", "name: not_this_one\n");
    server_->answer(kDeploy, Reply::json(200, std::string(R"({"results":[)") + kOrdersAccepted + "]}"));
    expect_run(runner_.run({"deploy", "--path", "elsewhere/proj"}),
               kStart + without_project_file("elsewhere/proj") + R"(
Found 1 individual model .yml files to process.

[1/1] 处理: orders.yml
状态: 解析单个模型文件...
   ⚠️ 未找到模型 'orders' 的 SQL 文件 (搜索相对于 'elsewhere/proj'). 定义模型的文件: elsewhere/proj/orders.yml. 生成默认 SQL.
   👍 模型 'orders' 从单个文件准备就绪。

🚀 部署 1 个模型到 KivAI Cloud...

🔬 验证 KivAI Cloud 的部署结果...

🔍 验证模型: orders
   数据源: pg
   模式: s
)" + deploy_summary({.new_models = 1}),
               "", 0);
    const auto deploys = requests_to(kDeploy);
    ASSERT_EQ(deploys.size(), 1u);
    EXPECT_NE(deploys[0].body.find(R"("sql_definition":"SELECT * FROM db.s.orders")"), std::string::npos);
}

// An empty result list still fails the model, with a message saying no verdict came back for it.
TEST_F(DeployCommand, ModelWithoutAVerdictFails) {
    runner_.write_file("orders.yml", "name: orders\ndata_source_name: pg\nschema: s\n");
    server_->answer(kDeploy, Reply::json(200, R"({"results": []})"));
    expect_run(
        runner_.run({"deploy"}),
        one_model_upload() + deploy_summary({.failed = {{"orders.yml", "orders", {"服务没有返回此模型的验证结果"}}}}),
        kFailed, 1);
}

// The results are orders, orders, ghost, orders. Only the first orders counts, so three verdicts
// are unmatched and warned of once. Every verdict is still printed, and ghost's failure goes to
// stderr without failing the run.
TEST_F(DeployCommand, RepeatedAndUnknownVerdictsAreWarnedOfOnceAndNotCounted) {
    runner_.write_file("orders.yml", "name: orders\ndata_source_name: pg\nschema: s\n");
    const std::string ghost =
        R"({"success":false,"model_name":"ghost","data_source_name":"pg","schema":"s","errors":[]})";
    server_->answer(kDeploy, Reply::json(200, std::string(R"({"results":[)") + kOrdersAccepted + "," + kOrdersAccepted +
                                                  "," + ghost + "," + kOrdersAccepted + "]}"));
    const std::string verdict = "\n🔍 验证模型: orders\n   数据源: pg\n   模式: s\n";
    expect_run(
        runner_.run({"deploy"}),
        one_model_upload() + verdict + verdict + "\n🔍 验证模型: ghost\n   数据源: pg\n   模式: s\n" + verdict +
            deploy_summary({.new_models = 1}),
        "❌ 验证失败: ghost\n"
        "⚠️  服务返回了 3 个无法对应到已发送模型的验证结果 (未发送或重复)，未计入部署结果。\n",
        0);
}

// A missing folder and a file both end the run just after the start lines, in dry runs too. In the
// second pass kiv.yml stays written for every run.
TEST_F(DeployCommand, PathThatIsNoDirectoryEndsAtSetUp) {
    runner_.write_file("orders.yml", "name: orders\ndata_source_name: pg\nschema: s\n");
    const std::vector<std::vector<std::string>> runs = {
        {"deploy", "--path", "semantic_modles"},
        {"deploy", "--dry-run", "--path", "semantic_modles"},
        {"deploy", "--path", "orders.yml"},
        {"deploy", "--dry-run", "--path", "orders.yml"},
    };
    // Also inside a project whose kiv.yml would apply to a folder below it.
    for (const bool with_project_file : {false, true}) {
        if (with_project_file) runner_.write_file("kiv.yml", "data_source_name: pg\nschema: s\n");
        for (const auto& args : runs) {
            SCOPED_TRACE(args.back() + (args[1] == "--dry-run" ? " (dry run)" : "") +
                         (with_project_file ? ", kiv.yml" : ""));
            server_->clear_requests();
            expect_run(runner_.run(args), R"(
🚀 开始 KivAI 部署过程...
工作目录: {P}
)",
                       "目标路径不是目录或不存在: " + args.back() + "\n", 1);
            // Only the two authentication checks.
            EXPECT_EQ(requests_to(kValidate).size(), 2u);
            EXPECT_EQ(server_->requests().size(), 2u);
        }
    }
}

// An existing but empty directory is no error: nothing is found, and the run ends with status 0.
TEST_F(DeployCommand, PathToAnEmptyDirectoryHasNothingToDeploy) {
    std::filesystem::create_directory(runner_.path("empty"));
    expect_run(runner_.run({"deploy", "--path", "empty"}), nothing_found("empty"), "", 0);
    EXPECT_TRUE(requests_to(kDeploy).empty());
}

// The broken file fails under the name "unknown". The good model is still listed, the run ends
// with status 1 and no upload is sent.
TEST_F(DeployCommand, DryRunWithAFailureListsTheGoodModelThenFailsSendingNothing) {
    runner_.write_file("a/broken.yml", "name: [unclosed\n");
    runner_.write_file("kiv.yml", "model_paths: [a, b]\n");
    runner_.write_file("b/orders.yml", R"(name: orders
description: Orders
data_source_name: pg
schema: s
dimensions: [{name: id}, {name: status}]
measures: [{name: amount}]
entities: [{name: c, source_col: c_id, ref_col: id}]
)");
    const std::string unparsable =
        "Failed to parse model file {P}/a/broken.yml: did not find expected ',' or ']' at line 2 column 1";
    server_->clear_requests();
    expect_run(runner_.run({"deploy", "--dry-run"}),
               kStart + R"(ℹ️  Global Model paths: ["a", "b"]
✅ 在 {P}/kiv.yml 找到 kiv.yml 配置
ℹ️  在 kiv.yml 中没有找到特定的 semantic_model_paths 或从项目中处理。现在尝试基于 model_paths 配置扫描单个 .yml 文件。

ℹ️  使用有效的模型路径进行单个 .yml 扫描:
   - 路径: {P}/a, 上下文: 全局/默认
   - 路径: {P}/b, 上下文: 全局/默认

Found 2 individual model .yml files to process.

[1/2] 处理: a/broken.yml
状态: 解析单个模型文件...

[2/2] 处理: b/orders.yml
状态: 解析单个模型文件...
   ⚠️ 未找到模型 'orders' 的 SQL 文件 (搜索相对于 '{P}'). 定义模型的文件: {P}/b/orders.yml. 生成默认 SQL.
   👍 模型 'orders' 从单个文件准备就绪。
)" +
                   kivi_test::dry_run_listing({{.name = "orders",
                                                .data_source = "pg",
                                                .schema = "s",
                                                .description = "Orders",
                                                .columns = 3,
                                                .relationships = 1}}) +
                   deploy_summary({.failed = {{"a/broken.yml", "unknown", {unparsable}}}}),
               "❌ 处理 a/broken.yml 时出错: 解析模型文件失败: " + unparsable +
                   "\n干运行发现一些模型无法部署；未发送任何内容。\n",
               1);
    // The two authentication checks; a dry run reads no credentials and sends nothing.
    EXPECT_EQ(requests_to(kValidate).size(), 2u);
    EXPECT_TRUE(requests_to(kDeploy).empty());
}

// No kiv.yml and no model file in the project: status 0 and no upload.
TEST_F(DeployCommand, NoModelsAtAll) {
    expect_run(runner_.run({"deploy"}), nothing_found("{P}"), "", 0);
    EXPECT_TRUE(requests_to(kDeploy).empty());
}

// The variables replace the removed file, and the command validates their key once more before
// finding nothing to deploy.
TEST_F(DeployCommand, NoCredentialsFileWhenTheEnvironmentGivesTheKey) {
    std::filesystem::remove(runner_.home() / ".kivi/credentials.yml");
    runner_.set_env("KIV_HOST", server_->base_url());
    runner_.set_env("KIVI_API_KEY", "key-1");
    expect_run(runner_.run({"deploy"}), nothing_found("{P}"), "", 0);
    // The two checks and the command's own validation of the key it would deploy with.
    EXPECT_EQ(requests_to(kValidate).size(), 3u);
}

// Where the models go when the credentials file and KIV_HOST / KIVI_API_KEY
// name different services: each service accepts only keys containing "good".
class DeployDestination : public DeployCommand {
protected:
    // A second double joins the fixture's own. Both accept only keys containing "good" and both
    // accept orders, so the requests alone show which service the run used.
    void SetUp() override {
        DeployCommand::SetUp();
        auto started = ServiceDouble::start();
        ASSERT_TRUE(started) << started.error().outermost();
        other_ = std::move(*started);
        for (ServiceDouble* service : {server_.get(), other_.get()}) {
            service->answer(kValidate, [](const RecordedRequest& request) {
                return Reply::json(
                    200, request.body.find("good") != std::string::npos ? R"({"valid":true})" : R"({"valid":false})");
            });
            service->answer(kDeploy, Reply::json(200, std::string(R"({"results":[)") + kOrdersAccepted + "]}"));
        }
        runner_.write_file("orders.yml", "name: orders\ndata_source_name: pg\nschema: s\n");
    }
    void save(const std::string& url, const std::string& key) const {
        runner_.write_file(runner_.home() / ".kivi/credentials.yml", "url: '" + url + "'\napi_key: '" + key + "'\n");
    }

    std::unique_ptr<ServiceDouble> other_;
};

// Each case sets the file, KIV_HOST and KIVI_API_KEY, then checks that every request went to one
// service with one key.
TEST_F(DeployDestination, GoesWhereTheCheckWent) {
    enum class File { none, good_key, refused_key };
    struct Case {
        const char* name;
        File file;           // for the first service
        bool host_variable;  // KIV_HOST names the second service
        std::optional<std::string> key_variable;
        bool to_second;   // else to the first
        std::string key;  // the key validated and deployed with
    };
    const std::vector<Case> cases = {
        {"file for one service, variables for another", File::good_key, true, "good-env", true, "good-env"},
        {"no file, both variables", File::none, true, "good-env", true, "good-env"},
        {"file alone", File::good_key, false, std::nullopt, false, "good-file"},
        {"refused file key overridden by the key variable", File::refused_key, false, "good-env", false, "good-env"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The runner is shared by all cases, so the file and both variables are reset each time.
        std::filesystem::remove(runner_.home() / ".kivi/credentials.yml");
        if (c.file != File::none) save(server_->base_url(), c.file == File::good_key ? "good-file" : "refused-file");
        if (c.host_variable) {
            runner_.set_env("KIV_HOST", other_->base_url());
        } else {
            runner_.unset_env("KIV_HOST");
        }
        if (c.key_variable) {
            runner_.set_env("KIVI_API_KEY", *c.key_variable);
        } else {
            runner_.unset_env("KIVI_API_KEY");
        }
        server_->clear_requests();
        other_->clear_requests();

        const RunResult result = runner_.run({"deploy"});
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find("🚀 部署 1 个模型到 KivAI Cloud..."), std::string::npos) << result.out;

        const ServiceDouble& used = c.to_second ? *other_ : *server_;
        const ServiceDouble& unused = c.to_second ? *server_ : *other_;
        EXPECT_TRUE(unused.requests().empty());
        const auto requests = used.requests();
        // Four requests, all on the service in use: three key checks with the same key, then the
        // upload authorised with it.
        ASSERT_EQ(requests.size(), 4u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(requests[i].path, kValidate);
            EXPECT_EQ(requests[i].body, R"({"api_key":")" + c.key + R"("})");
        }
        EXPECT_EQ(requests[3].path, kDeploy);
        EXPECT_EQ(requests[3].header("Authorization"), "Bearer " + c.key);
    }
}

// The model name's magenta starts right after the cyan of the progress line, with no reset between
// them.
TEST_F(DeployCommand, ModelLabelKeepsItsColoursInsideTheCyanLine) {
    runner_.enable_color();
    runner_.write_file("kiv.yml", "projects:\n  - name: shop\n    semantic_model_paths: [sem]\n");
    runner_.write_file("sem/orders.yml", "name: orders\ndata_source_name: pg\nschema: s\n");
    const RunResult result = runner_.run({"deploy", "--dry-run"});
    EXPECT_EQ(result.status, 0);
    const std::string cyan = "\x1b[36m", magenta = "\x1b[35m";
    EXPECT_NE(result.out.find("[1/1] 处理: " + cyan + magenta + "orders"), std::string::npos) << result.out;
}

}  // namespace

}  // namespace e2e_deploy_test
