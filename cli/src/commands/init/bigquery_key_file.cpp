#include "commands/init/bigquery_key_file.hpp"

#include "platform/fs.hpp"

namespace kivi_cli::commands::init {

platform::Result<platform::json::Value> read_bigquery_key_file(const std::string& path) {
    auto text = platform::fs::read_text(path);
    if (!text) return platform::fail("读取凭据文件 '" + path + "' 失败: " + text.error().outermost());
    // The reader's messages name positions only, never the key's contents.
    auto value = platform::json::Value::parse(*text);
    if (!value) return platform::fail("无效的 JSON 在凭据文件 '" + path + "': " + value.error().text());
    return std::move(*value);
}

}  // namespace kivi_cli::commands::init
