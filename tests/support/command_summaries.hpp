#pragma once
// The summary blocks the commands print at the end of a run, without colour,
// composed from the few values that differ from run to run, so that a test
// states the whole expected output and each block's wording lives once.

#include <optional>
#include <string>
#include <vector>

namespace kivi_test {

// A model that failed, with the messages listed under it.
struct FailedModel {
    std::string file;
    std::string model;
    std::vector<std::string> messages = {};
};

struct ParsedModel {
    std::string model;
    std::string file;
};

struct ParseSummary {
    unsigned files = 0;  // scanned, and every one of them processed
    unsigned excluded = 0;
    std::vector<ParsedModel> parsed = {};
    std::vector<FailedModel> failed = {};
};

// From the blank line before "📊 解析命令总结" to the closing verdict.
std::string parse_summary(const ParseSummary& summary);

struct DeploySummary {
    unsigned new_models = 0;
    unsigned excluded = 0;
    std::vector<FailedModel> failed = {};
};

// From the blank line before "📊 部署说明" to the closing verdict.
std::string deploy_summary(const DeploySummary& summary);

// A model as `kivi deploy --dry-run` lists it.
struct PlannedModel {
    std::string name;
    std::string data_source;
    std::string schema;
    std::string description = {};
    unsigned columns = 0;
    std::optional<unsigned> relationships = std::nullopt;
};

// From the blank line before "🔍 干运行模式已激活。" to the rule after the last model.
std::string dry_run_listing(const std::vector<PlannedModel>& models);

// The listing and "✅ 干运行验证完成。".
std::string dry_run_summary(const std::vector<PlannedModel>& models);

// From the blank line before "📊 语义模型生成/更新总结:" to its closing line,
// which tells whether anything was generated or updated (`done`).
std::string generate_summary(unsigned processed, unsigned created, unsigned updated, unsigned removed, bool done);

// The connection details `kivi auth` shows once the key is accepted.
std::string auth_summary(const std::string& host, const std::string& masked_key);

}  // namespace kivi_test
