#pragma once
// The service-account key file of a BigQuery data source: read whole and
// parsed as one JSON value of any shape, which is sent as it is.

#include <string>

#include "platform/error.hpp"
#include "platform/json/value.hpp"

namespace kivi_cli::commands::init {

// Fails with "读取凭据文件 '{path}' 失败: {error}" when the file cannot be read
// and "无效的 JSON 在凭据文件 '{path}': {error}" when it is not JSON.
platform::Result<platform::json::Value> read_bigquery_key_file(const std::string& path);

}  // namespace kivi_cli::commands::init
