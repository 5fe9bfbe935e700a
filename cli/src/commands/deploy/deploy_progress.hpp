#pragma once
// What one `kivi deploy` run keeps while it goes: the progress lines, the
// outcome lists that the summary prints and that decide the run's result,
// which file each sent model came from, and the printing of the service's
// verdict on each model.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secret_mask.hpp"
#include "utils/kivi/types.hpp"
#include "utils/progress.hpp"

namespace kivi_cli::commands::deploy::deploy {

// A model the service took: (file label, model name, data source name).
struct DeployedModel {
    std::string file;
    std::string model;
    std::string data_source;

    bool operator==(const DeployedModel&) const = default;
};

// A file, directory or model that failed. `model` is the model's name, or a
// key such as "parse_failed" for a failure of a whole file or directory.
struct DeployFailure {
    std::string file;
    std::string model;
    std::vector<std::string> messages;

    bool operator==(const DeployFailure&) const = default;
};

struct DeployResult {
    std::vector<DeployedModel> new_models;
    std::vector<DeployFailure> failures;
    std::vector<DeployedModel> updated_models;    // the service does not report updates apart
    std::vector<DeployedModel> unchanged_models;  // nor unchanged models
};

// Which file a sent model came from, one per request in request order.
struct ModelMapping {
    std::string model_file;
    std::string model_name;

    bool operator==(const ModelMapping&) const = default;
};

struct DeployProgress : utils::progress::ProgressTracker {
    // What is being processed: a file label, or a model label that may carry
    // coloured parts of its own.
    std::string current_file;
    std::string status;  // the step being performed
    std::uint64_t total = 0;
    std::uint64_t current = 0;
    std::uint64_t excluded = 0;  // files the searches left out by pattern or tag, and dbt property files

    // After an empty line, "[current/total] 处理: {current_file}", then the status when there is one.
    void log_progress() const;
    // On stderr: "❌ 处理 {current_file} 时出错: {message}".
    void log_error(std::string_view message) const;
    // The counts of deployed and excluded models, every failure with its messages, and the verdict.
    void log_summary(const DeployResult& result) const;

    void log_excluded_file(std::string_view file, std::string_view pattern) override;
    void log_excluded_tag(std::string_view file, std::string_view tag) override;
    void log_dbt_property_file(std::string_view file) override;
};

// Prints the service's verdict on each model and files it under new_models
// or failures, under the file of the first mapping that carries the model's
// name. Each sent model counts one verdict: a verdict on a name that was not
// sent, or beyond as many as were sent of it, is printed but not counted,
// and one warning says how many there were; a sent model without a verdict
// is a failure. Never fails. What the verdicts say is printed through
// `mask`, and so are the failures kept for the summary; the model's name is
// matched as the service sent it.
void handle_deploy_response(const std::vector<utils::kivi::types::ValidationResult>& results, DeployResult& result,
                            const std::vector<ModelMapping>& mappings, const platform::SecretMask& mask);

}  // namespace kivi_cli::commands::deploy::deploy
