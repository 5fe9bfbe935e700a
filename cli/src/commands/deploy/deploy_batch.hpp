#pragma once
// The requests of one deployment, kept as the body that will be sent: each
// request is written into the JSON array as soon as it is built and then
// dropped, so that a large project holds its models once, as body text, and
// not a second time as records. What the dry-run listing shows of each request
// is kept beside it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/writer.hpp"
#include "utils/kivi/types.hpp"

namespace kivi_cli::commands::deploy::deploy {

// What the dry run lists of one request.
struct RequestSummary {
    std::string name;
    std::string data_source_name;
    std::string schema;
    std::optional<std::string> database;
    std::string description;
    std::size_t columns = 0;
    std::optional<std::size_t> relationships;  // none when the request has no relationship list

    bool operator==(const RequestSummary&) const = default;
};

class DeployBatch {
public:
    // With `keep_body` false (a dry run) only the summaries are kept.
    explicit DeployBatch(bool keep_body = true);

    // Appends the request to the body, in call order.
    void add(const utils::kivi::types::DeployDatasetsRequest& request);

    std::size_t size() const { return summaries_.size(); }
    bool empty() const { return summaries_.empty(); }
    const std::vector<RequestSummary>& summaries() const { return summaries_; }

    // The body: one JSON array holding every request added. The batch is left empty.
    std::string take_body() &&;

private:
    bool keep_body_;
    platform::json::Writer writer_;
    std::vector<RequestSummary> summaries_;
};

}  // namespace kivi_cli::commands::deploy::deploy
