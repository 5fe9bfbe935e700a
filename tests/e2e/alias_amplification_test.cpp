// Model files whose aliases would expand far beyond their size: each such file
// fails like any other bad file, quickly and within bounded memory, and the
// commands go on with the next file. Nothing is rewritten larger.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generate_fixture.hpp"
#include "support/kivi_runner.hpp"
#include "support/service_double.hpp"
#include "support/text_match.hpp"

namespace e2e_alias_amplification_test {

namespace {

using kivi_test::contains;
using kivi_test::KiviRunner;
using kivi_test::RunResult;

// A megabyte of text aliased thousands of times: 2 MB of file, gigabytes expanded.
std::string amplified_model(std::size_t text_size, int aliases) {
    std::string text = "name: orders\ndescription: &d " + std::string(text_size, 'x') + "\ndimensions:\n";
    for (int i = 0; i < aliases; ++i) text += "  - {name: d" + std::to_string(i) + ", description: *d}\n";
    return text;
}
// Where reading stops: the alias that takes the text past 32 MiB.
constexpr const char* kExpansionError = "alias expansion limit exceeded at line 34 column 30";

// Runs kivi with its address space limited to 1 GiB, far more than these
// runs need once the bound holds (the sanitizer build runs without it).
RunResult run_with_memory_limit(const KiviRunner& runner, const std::vector<std::string>& args) {
    return runner.run_with_address_space_limit(args, std::size_t{1} << 30);
}

TEST(AliasAmplification, ParseReportsTheFileAndGoesOn) {
    KiviRunner runner;
    runner.set_timeout(std::chrono::seconds(30));
    runner.write_file("kiv.yml", "data_source_name: pg\nschema: s\nsemantic_model_paths: [a, b]\n");
    runner.write_file("a/amplified.yml", amplified_model(std::size_t{1} << 20, 4000));
    runner.write_file("b/good.yml", "name: good\n");
    const RunResult result = run_with_memory_limit(runner, {"parse"});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 1);  // one file had errors
    const std::string file = runner.path("a/amplified.yml").string();
    EXPECT_TRUE(contains(result.out, "[1/2] 解析: a/amplified.yml\n  ❌ 解析语义模型文件 " + file +
                                         " 时出错: Failed to parse model file " + file + ": " + kExpansionError +
                                         "\n[2/2] 解析: b/good.yml\n  ✅ 解析和验证: good\n"))
        << result.out << result.err;
}

TEST(AliasAmplification, DeployDryRunReportsTheFileAndGoesOn) {
    auto server = kivi_test::ServiceDouble::start();
    ASSERT_TRUE(server) << server.error().outermost();
    (*server)->answer("/api/v1/api_keys/validate", kivi_test::Reply::json(200, R"({"valid":true})"));
    KiviRunner runner;
    runner.set_timeout(std::chrono::seconds(30));
    runner.write_file(runner.home() / ".kivi/credentials.yml",
                      "url: '" + (*server)->base_url() + "'\napi_key: 'key-1'\n");
    runner.write_file("kiv.yml", "data_source_name: pg\nschema: s\nmodel_paths: [a, b]\n");
    runner.write_file("a/amplified.yml", amplified_model(std::size_t{1} << 20, 4000));
    runner.write_file("b/good.yml", "name: good\n");
    const RunResult result = run_with_memory_limit(runner, {"deploy", "--dry-run"});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 1);  // one file failed
    const std::string file = runner.path("a/amplified.yml").string();
    EXPECT_EQ(result.err, "❌ 处理 a/amplified.yml 时出错: 解析模型文件失败: Failed to parse model file " + file + ": " +
                              kExpansionError + "\n干运行发现一些模型无法部署；未发送任何内容。\n");
    EXPECT_TRUE(contains(result.out, "  模型名称:      good\n")) << result.out;
}

// Read back to remove a column, an amplified file would be written out at
// its expanded size; it is left as it is instead.
TEST(AliasAmplification, GenerateLeavesTheFileAsItIs) {
    generate_test::GenerateProject p;
    p.write("kiv.yml", "projects:\n  - name: shop\n    model_paths: [models]\n");
    p.write("models/orders.sql", "select 1");
    p.catalog({generate_test::Node{"model.shop.orders", "orders", {generate_test::Column{"amount", "numeric"}}}});
    // 64 KiB aliased a thousand times: 64 MiB expanded from a file of 100 KB.
    const std::string text = amplified_model(std::size_t{64} << 10, 1000);
    p.write("models/orders.yml", text);
    p.set_memory_limit(std::size_t{1} << 30);
    const generate_test::RunOutcome run = p.run({});
    ASSERT_TRUE(succeeded(run)) << run.terminal;
    EXPECT_EQ(p.read("models/orders.yml"), text);
    EXPECT_TRUE(contains(run.terminal,
                         "⚠️ 警告: 无法解析现有的语义模型文件 '" + p.shown("models/orders.yml") +
                             "': alias expansion limit exceeded at line 514 column 31。文件保持不变，跳过。"))
        << run.terminal;
}

}  // namespace

}  // namespace e2e_alias_amplification_test
