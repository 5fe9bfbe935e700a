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

types::ValidationResult accepted(std::string model) {
    return types::ValidationResult{true, std::move(model), "pg", "shop", {}};
}

types::ValidationResult rejected(std::string model, std::vector<types::ValidationError> errors) {
    return types::ValidationResult{false, std::move(model), "pg", "shop", std::move(errors)};
}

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

    const std::vector<DeployedModel> expected_new = {
        {"<unknown file>", "customers", "pg"}, {"a.yml", "orders", "pg"}, {"<unknown file>", "ghost", "pg"}};
    EXPECT_EQ(result.new_models, expected_new);
    // A rejection without errors is a failure with no messages.
    EXPECT_EQ(result.failures, (std::vector<DeployFailure>{{"a.yml", "orders", {}}}));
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
        handle_deploy_response(results, result, {{"o.yml", "orders"}}, mask);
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
    EXPECT_EQ(result.new_models, (std::vector<DeployedModel>{{"<unknown file>", "sk-Zq9 items", "pg sk-Zq9"}}));
}

TEST(HandleDeployResponse, NoResults) {
    DeployResult result;
    const std::string out = captured_stdout([&] { handle_deploy_response({}, result, {{"a.yml", "a"}}, {}); });
    EXPECT_EQ(out, "\n🔬 验证 KivAI Cloud 的部署结果...\n");
    EXPECT_TRUE(result.new_models.empty());
    EXPECT_TRUE(result.failures.empty());
}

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
