#pragma once
// The requests of one deployment, kept as the body that will be sent: each
// request is written into the JSON array as soon as it is built and then
// dropped, and the text goes on into a spool that holds a large body in a
// temporary file rather than in memory. So a large project holds its models
// neither as records nor as one body string. A dry run keeps, instead of the
// body, what its listing shows of each request.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/writer.hpp"

#include "platform/error.hpp"
#include "platform/spooled_file.hpp"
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
    // What is kept of each request: the body that is sent, or, for a dry
    // run, only the summaries its listing shows.
    enum class Keep { body, summaries };

    explicit DeployBatch(Keep keep = Keep::body);

    // Appends the request to the body, in call order.
    void add(const utils::kivi::types::DeployDatasetsRequest& request);

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const std::vector<RequestSummary>& summaries() const { return summaries_; }

    // The body: one JSON array holding every request added. Fails only when
    // the spool lost bytes it had put in its temporary file.
    platform::Result<platform::SpooledFile> take_body() &&;

private:
    Keep keep_;
    std::size_t count_ = 0;
    platform::json::Writer writer_;
    platform::SpooledFile body_;
    std::optional<platform::Error> body_error_;
    std::vector<RequestSummary> summaries_;
};

}  // namespace kivi_cli::commands::deploy::deploy
