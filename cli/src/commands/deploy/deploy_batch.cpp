#include "commands/deploy/deploy_batch.hpp"

#include <utility>

namespace kivi_cli::commands::deploy::deploy {

DeployBatch::DeployBatch(bool keep_body) : keep_body_(keep_body) { writer_.begin_array(); }

void DeployBatch::add(const utils::kivi::types::DeployDatasetsRequest& request) {
    if (keep_body_) write(writer_, request);
    summaries_.push_back(RequestSummary{
        .name = request.name,
        .data_source_name = request.data_source_name,
        .schema = request.schema,
        .database = request.database,
        .description = request.description,
        .columns = request.columns.size(),
        .relationships = request.entity_relationships ? std::optional<std::size_t>(request.entity_relationships->size())
                                                      : std::nullopt,
    });
}

std::string DeployBatch::take_body() && {
    writer_.end_array();
    summaries_.clear();
    return std::move(writer_).str();
}

}  // namespace kivi_cli::commands::deploy::deploy
