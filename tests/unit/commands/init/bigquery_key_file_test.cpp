#include "commands/init/bigquery_key_file.hpp"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_tree.hpp"

namespace unit_commands_init_bigquery_key_file_test {

namespace {

using kivi_cli::commands::init::read_bigquery_key_file;

struct KeyCase {
    const char* name;
    std::string content;
    std::string compact;
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }
};

class BigqueryKeyFile : public testing::TestWithParam<KeyCase> {};

TEST_P(BigqueryKeyFile, AnyJsonValueIsKeptAsItIs) {
    test_support::TempTree tree;
    auto value = read_bigquery_key_file(tree.file("key.json", GetParam().content).string());
    ASSERT_TRUE(value) << value.error().outermost();
    EXPECT_EQ(value->compact(), GetParam().compact);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BigqueryKeyFile,
                         testing::Values(KeyCase{"Object", "{\n  \"type\": \"service_account\",\n  \"n\": 1.50\n}\n",
                                                 R"({"type":"service_account","n":1.5})"},
                                         KeyCase{"Array", "[1, \"two\", null]", R"([1,"two",null])"},
                                         KeyCase{"BareNumber", " 42 ", "42"}, KeyCase{"Null", "null", "null"}),
                         [](const auto& info) { return info.param.name; });

TEST(BigqueryKeyFileErrors, NotJsonNamesThePathAndThePosition) {
    test_support::TempTree tree;
    const std::string path = tree.file("key.json", "{\"a\": 1,}").string();
    auto value = read_bigquery_key_file(path);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().outermost(), "无效的 JSON 在凭据文件 '" + path + "': trailing comma at line 1 column 9");
}

TEST(BigqueryKeyFileErrors, AnEmptyFileIsNotJson) {
    test_support::TempTree tree;
    const std::string path = tree.file("key.json", "").string();
    auto value = read_bigquery_key_file(path);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().outermost(),
              "无效的 JSON 在凭据文件 '" + path + "': EOF while parsing a value at line 1 column 1");
}

TEST(BigqueryKeyFileErrors, AnUnreadableFileNamesThePathAndTheSystemsReason) {
    test_support::TempTree tree;
    const std::string path = tree.path("gone.json").string();
    auto value = read_bigquery_key_file(path);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error().outermost(), "读取凭据文件 '" + path + "' 失败: No such file or directory (os error 2)");
}

}  // namespace

}  // namespace unit_commands_init_bigquery_key_file_test
