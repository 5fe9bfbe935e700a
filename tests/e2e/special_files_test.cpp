// A FIFO or a link to a device where kivi reads a file at a fixed path: the
// read fails at once as that command reports an unreadable file, instead of
// waiting for a writer forever or reading without end. Runs are bounded in
// time and (outside the sanitizer build) in memory, so that a regression
// fails the test instead of stopping the machine.

#include <sys/stat.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "generate_fixture.hpp"
#include "support/kivi_runner.hpp"
#include "support/text_match.hpp"

namespace e2e_special_files_test {

namespace {

namespace stdfs = std::filesystem;
using kivi_test::contains;
using kivi_test::KiviRunner;
using kivi_test::RunResult;

constexpr std::size_t kMemoryLimit = std::size_t{1} << 30;
constexpr auto kTimeLimit = std::chrono::seconds(10);

enum class Special { fifo, link_to_zero };

const char* name_of(Special kind) { return kind == Special::fifo ? "FIFO" : "link to /dev/zero"; }
void PrintTo(Special kind, std::ostream* os) { *os << name_of(kind); }

// Puts the special file at `path`, creating its folder.
void make_special(const stdfs::path& path, Special kind) {
    stdfs::create_directories(path.parent_path());
    if (kind == Special::fifo) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
    } else {
        stdfs::create_symlink("/dev/zero", path);
    }
}

RunResult run_bounded(KiviRunner& runner, const std::vector<std::string>& args) {
    runner.set_timeout(kTimeLimit);
    return runner.run_with_address_space_limit(args, kMemoryLimit);
}

class SpecialFile : public testing::TestWithParam<Special> {};

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFile, testing::Values(Special::fifo, Special::link_to_zero),
                         [](const auto& info) { return info.param == Special::fifo ? "Fifo" : "LinkToDevZero"; });

TEST_P(SpecialFile, AsTheProjectFileParseWarnsAndGoesOn) {
    KiviRunner runner;
    make_special(runner.path("kiv.yml"), GetParam());
    runner.write_file("orders.yml", "name: orders\ndata_source_name: pg\nschema: shop\n");
    const RunResult result = run_bounded(runner, {"parse"});
    ASSERT_FALSE(result.timed_out) << name_of(GetParam());
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_TRUE(
        contains(result.out,
                 "⚙️ 正在查找 kiv.yml 配置...\n  ⚠️ 读取 kiv.yml 时出错: Failed to read kiv.yml: "
                 "not a regular file. 继续解析文件或使用默认配置。\n"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "  ✅ 解析和验证: orders\n")) << result.out;
}

TEST_P(SpecialFile, AsTheCredentialsTheAuthenticationCheckFindsNone) {
    KiviRunner runner;
    make_special(runner.home() / ".kivi/credentials.yml", GetParam());
    const RunResult result = run_bounded(runner, {"deploy", "--dry-run"});
    ASSERT_FALSE(result.timed_out) << name_of(GetParam());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "需要认证。请运行 `kivi auth` 或设置 KIVI_API_KEY。\n");
}

void shop_project(const generate_test::GenerateProject& p) {
    p.write("kiv.yml", "projects:\n  - name: shop\n    model_paths: [models]\n");
    p.write("models/orders.sql", "select 1");
}

std::vector<generate_test::Node> shop_nodes() {
    return {generate_test::Node{"model.shop.orders", "orders", {generate_test::Column{"amount", "numeric"}}}};
}

TEST_P(SpecialFile, AsTheCatalogGenerateCannotLoadIt) {
    generate_test::GenerateProject p;
    shop_project(p);
    make_special(p.path("target/catalog.json"), GetParam());
    p.set_memory_limit(kMemoryLimit);
    const generate_test::RunOutcome run = p.run({}, "n", kTimeLimit);
    ASSERT_TRUE(run.status) << name_of(GetParam()) << ": no end\n" << run.terminal;
    EXPECT_EQ(run.status->code, 1) << run.terminal;
    EXPECT_TRUE(contains(run.terminal, "❌ 加载/解析 catalog.json 错误: Failed to read catalog.json from " +
                                           p.shown("target/catalog.json") + ". 无法生成/更新。"))
        << run.terminal;
    EXPECT_FALSE(p.exists("models/orders.yml"));
}

// The semantic model beside the SQL file is read to be updated; dbt_project.yml
// is read for the model paths. A link to /dev/zero leads out of the project:
// the model file is neither read nor written, and the run stops at it.
TEST_P(SpecialFile, AsAModelFileOrDbtProjectFileGenerateSkipsIt) {
    generate_test::GenerateProject p;
    shop_project(p);
    p.catalog(shop_nodes());
    make_special(p.path("models/orders.yml"), GetParam());
    make_special(p.path("dbt_project.yml"), GetParam());
    p.set_memory_limit(kMemoryLimit);
    const generate_test::RunOutcome run = p.run({}, "n", kTimeLimit);
    ASSERT_TRUE(run.status) << name_of(GetParam()) << ": no end\n" << run.terminal;
    const std::string model_file = p.shown("models/orders.yml");
    if (GetParam() == Special::fifo) {
        EXPECT_TRUE(run.status->success()) << run.terminal;
        EXPECT_TRUE(contains(run.terminal, "⚠️ 警告: 无法读取现有的语义模型文件 '" + model_file +
                                               "': not a regular file。文件保持不变，跳过。"))
            << run.terminal;
    } else {
        EXPECT_FALSE(run.status->success()) << run.terminal;
        EXPECT_TRUE(contains(run.terminal, "无法写入 YAML 文件 '" + model_file + "': symbolic link '" + model_file +
                                               "' leads out of the project directory"))
            << run.terminal;
    }
    EXPECT_TRUE(stdfs::is_symlink(p.path("models/orders.yml")) || stdfs::is_fifo(p.path("models/orders.yml")));
}

}  // namespace

}  // namespace e2e_special_files_test
