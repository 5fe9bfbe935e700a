/*
 * Tests how deploy matches the service's verdicts to the models it sent, what it prints meanwhile,
 * and the progress and summary text of DeployProgress. captured_stdout and captured_streams run a
 * lambda and return what it wrote, so each test checks both the DeployResult and the exact output.
 * Verdicts match sent mappings by exact name. A name sent n times takes at most n verdicts, and
 * every one is filed under the first mapping with that name. Surplus verdicts are counted in one
 * warning, and each mapping left without a verdict becomes a failure carrying kNoVerdict.
 */
#include "commands/deploy/deploy_progress.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/captured_output.hpp"

namespace unit_commands_deploy_deploy_progress_test {

namespace {

using kivi_cli::commands::deploy::deploy::DeployedModel;
using kivi_cli::commands::deploy::deploy::DeployFailure;
using kivi_cli::commands::deploy::deploy::DeployProgress;
using kivi_cli::commands::deploy::deploy::DeployResult;
using kivi_cli::commands::deploy::deploy::handle_deploy_response;
using kivi_cli::commands::deploy::deploy::ModelMapping;
using test_support::captured_stdout;
namespace types = kivi_cli::utils::kivi::types;

// The failure message given to a sent model that got no verdict; the expected failures compare it
// exactly.
constexpr const char* kNoVerdict = "服务没有返回此模型的验证结果";

// Both helpers fix data source "pg" and schema "shop", the values the expected printed blocks and
// DeployedModel records use.
types::ValidationResult accepted(std::string model) {
    return types::ValidationResult{true, std::move(model), "pg", "shop", {}};
}

types::ValidationResult rejected(std::string model, std::vector<types::ValidationError> errors) {
    return types::ValidationResult{false, std::move(model), "pg", "shop", std::move(errors)};
}

// "orders" is sent twice, so both its verdicts count, and both are filed under a.yml: the
// acceptance as a new model, the rejection as a failure. "customers" does not match "Customers",
// and "ghost" matches nothing.
TEST(HandleDeployResponse, FilesVerdictsUnderTheFirstMappingOfTheName) {
    const std::vector<ModelMapping> mappings = {
        {"a.yml", "orders"}, {"b.yml", "orders"}, {"c.yml", "Customers"}, {"d.yml", "items"}};
    const std::vector<types::ValidationResult> results = {
        accepted("customers"),  // names are compared exactly
        accepted("orders"),
        rejected("orders", {}),
        accepted("ghost"),
    };
    DeployResult result;
    const std::string out = captured_stdout([&] { handle_deploy_response(results, result, mappings, {}); });

    EXPECT_EQ(result.new_models, (std::vector<DeployedModel>{{"a.yml", "orders", "pg"}}));
    // A rejection without errors is a failure with no messages; "Customers"
    // and "items" got no verdict of their name.
    const std::vector<DeployFailure> expected_failures = {
        {"a.yml", "orders", {}}, {"c.yml", "Customers", {kNoVerdict}}, {"d.yml", "items", {kNoVerdict}}};
    EXPECT_EQ(result.failures, expected_failures);
    EXPECT_TRUE(result.updated_models.empty());
    EXPECT_TRUE(result.unchanged_models.empty());
    EXPECT_EQ(out, R"(
🔬 验证 KivAI Cloud 的部署结果...

🔍 验证模型: customers
   数据源: pg
   模式: shop

🔍 验证模型: orders
   数据源: pg
   模式: shop

🔍 验证模型: orders
   数据源: pg
   模式: shop

🔍 验证模型: ghost
   数据源: pg
   模式: shop
)");
}

// Failures already in the result stay first, and the new failure lists every error's message in
// order. Columns and suggestions are not part of the stored messages.
TEST(HandleDeployResponse, RejectionKeepsEveryErrorMessageInOrder) {
    using T = types::ValidationErrorType;
    const std::vector<types::ValidationResult> results = {
        rejected("orders", {{T::ColumnNotFound, "amount", "no column amount", "use total"},
                            {T::TableNotFound, std::nullopt, "no table", std::nullopt}})};
    DeployResult result;
    result.failures.push_back({"x.yml", "parse_failed", {"earlier"}});
    captured_stdout([&] { handle_deploy_response(results, result, {{"orders.yml", "orders"}}, {}); });
    const std::vector<DeployFailure> expected = {{"x.yml", "parse_failed", {"earlier"}},
                                                 {"orders.yml", "orders", {"no column amount", "no table"}}};
    EXPECT_EQ(result.failures, expected);
    EXPECT_TRUE(result.new_models.empty());
}

// Everything printed passes through the mask, including the failure's model name "orders", because
// the mask lists it. The stored failure is masked too, but new_models keeps the names as received.
TEST(HandleDeployResponse, WhatTheVerdictsSayIsShownMasked) {
    // The model's name is matched as sent, though it spells a secret too.
    using T = types::ValidationErrorType;
    const platform::SecretMask mask({"sk-Zq9", "orders"});
    const std::vector<types::ValidationResult> results = {
        types::ValidationResult{true, "sk-Zq9 items", "pg sk-Zq9", "shop sk-Zq9", {}},
        types::ValidationResult{
            false, "orders", "pg", "shop", {{T::ColumnNotFound, "key sk-Zq9", "key sk-Zq9 refused", "send sk-Zq9"}}}};
    DeployResult result;
    const auto streams = test_support::captured_streams([&] {
        handle_deploy_response(results, result, {{"i.yml", "sk-Zq9 items"}, {"o.yml", "orders"}}, mask);
    });
    EXPECT_EQ(streams.out, R"(
🔬 验证 KivAI Cloud 的部署结果...

🔍 验证模型: ******** items
   数据源: pg ********
   模式: shop ********

🔍 验证模型: ********
   数据源: pg
   模式: shop
)");
    EXPECT_EQ(streams.err, R"(❌ 验证失败: ********
   Errors:
     - ColumnNotFound: key ******** refused
       Column: key ********

💡 Suggestions:
   - send ********
)");
    EXPECT_EQ(result.failures, (std::vector<DeployFailure>{{"o.yml", "********", {"key ******** refused"}}}));
    EXPECT_EQ(result.new_models, (std::vector<DeployedModel>{{"i.yml", "sk-Zq9 items", "pg sk-Zq9"}}));
}

// With no verdicts only the header is printed, and every sent model becomes a kNoVerdict failure.
TEST(HandleDeployResponse, NoResults) {
    DeployResult result;
    const std::string out = captured_stdout([&] { handle_deploy_response({}, result, {{"a.yml", "a"}}, {}); });
    EXPECT_EQ(out, "\n🔬 验证 KivAI Cloud 的部署结果...\n");
    EXPECT_TRUE(result.new_models.empty());
    EXPECT_EQ(result.failures, (std::vector<DeployFailure>{{"a.yml", "a", {kNoVerdict}}}));
}

// Each case gives what was sent, the verdicts, the expected outcome and uncounted, the number the
// warning must report.
TEST(HandleDeployResponse, EachSentModelCountsOneVerdict) {
    struct Case {
        const char* name;
        std::vector<ModelMapping> sent;
        std::vector<types::ValidationResult> verdicts;
        std::vector<DeployedModel> deployed;
        std::vector<DeployFailure> failures;
        unsigned uncounted;  // verdicts the warning counts
    };
    const std::vector<ModelMapping> two = {{"a.yml", "orders"}, {"b.yml", "items"}};
    const std::vector<Case> cases = {
        {"one verdict per model",
         two,
         {rejected("items", {}), accepted("orders")},
         {{"a.yml", "orders", "pg"}},
         {{"b.yml", "items", {}}},
         0},
        {"a model without a verdict",
         two,
         {accepted("orders")},
         {{"a.yml", "orders", "pg"}},
         {{"b.yml", "items", {kNoVerdict}}},
         0},
        {"a verdict on a model not sent",
         two,
         {accepted("ghost"), accepted("orders"), rejected("ghost", {}), accepted("items")},
         {{"a.yml", "orders", "pg"}, {"b.yml", "items", "pg"}},
         {},
         2},
        {"repeated verdicts, the first counts",
         two,
         {rejected("items", {}), accepted("orders"), accepted("items"), accepted("orders"), rejected("orders", {})},
         {{"a.yml", "orders", "pg"}},
         {{"b.yml", "items", {}}},
         3},
        {"a name sent twice takes two verdicts",
         {{"a.yml", "orders"}, {"b.yml", "orders"}},
         {accepted("orders"), accepted("orders"), accepted("orders")},
         {{"a.yml", "orders", "pg"}, {"a.yml", "orders", "pg"}},
         {},
         1},
        {"a name sent twice with one verdict",
         {{"a.yml", "orders"}, {"b.yml", "orders"}},
         {accepted("orders")},
         {{"a.yml", "orders", "pg"}},
         {{"b.yml", "orders", {kNoVerdict}}},
         0},
    };
    // Each case starts with an earlier failure to show that new failures are appended after it,
    // never replacing it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeployResult result;
        result.failures.push_back({"x.yml", "parse_failed", {"earlier"}});
        const auto streams =
            test_support::captured_streams([&] { handle_deploy_response(c.verdicts, result, c.sent, {}); });
        EXPECT_EQ(result.new_models, c.deployed);
        std::vector<DeployFailure> failures = {{"x.yml", "parse_failed", {"earlier"}}};
        failures.insert(failures.end(), c.failures.begin(), c.failures.end());
        EXPECT_EQ(result.failures, failures);
        // Every verdict is shown, counted or not; the warning comes once, last.
        std::string out = "\n🔬 验证 KivAI Cloud 的部署结果...\n";
        std::string err;
        for (const types::ValidationResult& verdict : c.verdicts) {
            out += "\n🔍 验证模型: " + verdict.model_name + "\n   数据源: pg\n   模式: shop\n";
            if (!verdict.success) err += "❌ 验证失败: " + verdict.model_name + "\n";
        }
        if (c.uncounted != 0) {
            err += "⚠️  服务返回了 " + std::to_string(c.uncounted) +
                   " 个无法对应到已发送模型的验证结果 (未发送或重复)，未计入部署结果。\n";
        }
        EXPECT_EQ(streams.out, out);
        EXPECT_EQ(streams.err, err);
    }
}

// The new-models line appears only when there are new models, and the exclusion line only when
// excluded is not zero. A failure without messages prints only its file line. The closing line
// depends on whether any model failed.
TEST(DeployProgress, SummaryBlocks) {
    struct Case {
        const char* name;
        DeployResult result;
        std::uint64_t excluded;
        std::string out;
    };
    DeployResult both;
    both.new_models = {{"a.yml", "a", "pg"}, {"b.yml", "b", "pg"}};
    both.failures = {{"c.yml", "c", {"first", "second"}}, {"d.yml", "d", {}}};
    const std::vector<Case> cases = {
        {"nothing", {}, 0, R"(
📊 部署说明
======================================
成功部署 (新或更新): 0 模型
======================================
🎉 所有指定的模型都成功处理!
)"},
        {"successes, exclusions and failures", both, 3, R"(
📊 部署说明
======================================
成功部署 (新或更新): 2 模型
   ✨ 部署新模型: 2
⛔ 排除: 3 模型 (由于模式或标签)

❌ 部署失败: 2 模型
--------------------------------------
   - 文件: c.yml (模型: c)
     Error: first
     Error: second
   - 文件: d.yml (模型: d)
--------------------------------------
======================================
⚠️ 一些模型部署失败。请检查上面的错误。
)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeployProgress progress;
        progress.excluded = c.excluded;
        EXPECT_EQ(captured_stdout([&] { progress.log_summary(c.result); }), c.out);
    }
}

// With default fields the progress line reads "[0/0]" with an empty file name and no status line.
// Each exclusion log adds one to excluded, so two calls give 2.
TEST(DeployProgress, ProgressLinesAndExclusions) {
    DeployProgress progress;
    EXPECT_EQ(captured_stdout([&] { progress.log_progress(); }), "\n[0/0] 处理: \n");
    progress.total = 4;
    progress.current = 1;
    progress.current_file = "a.yml";
    progress.status = "working";
    EXPECT_EQ(captured_stdout([&] { progress.log_progress(); }), "\n[1/4] 处理: a.yml\n状态: working\n");
    EXPECT_EQ(captured_stdout([&] {
                  progress.log_excluded_file("x/y.yml", "x/*");
                  progress.log_excluded_tag("z.yml", "draft");
              }),
              "⛔ 排除文件: x/y.yml (匹配模式: x/*)\n⛔ 排除文件: z.yml (匹配排除标签: draft)\n");
    EXPECT_EQ(progress.excluded, 2u);
}

}  // namespace

}  // namespace unit_commands_deploy_deploy_progress_test
