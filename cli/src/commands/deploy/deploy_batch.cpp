/*
 * Builds one JSON array as requests arrive. The constructor opens the array; add writes each
 * request, moves the writer's pending text into the spool and clears the writer, or keeps only a
 * summary in a dry run. take_body closes the array, flushes the rest and hands over the spool. If
 * an append has failed, it returns the first error instead. take_body can be called only once, on
 * an rvalue, at the end.
 */
#include "commands/deploy/deploy_batch.hpp"

#include <utility>

namespace kivi_cli::commands::deploy::deploy {

DeployBatch::DeployBatch(Keep keep) : keep_(keep) { writer_.begin_array(); }

void DeployBatch::add(const utils::kivi::types::DeployDatasetsRequest& request) {
    // The count is kept in both modes, so size and empty also work for a dry run.
    ++count_;
    if (keep_ == Keep::body) {
        write(writer_, request);
        // The writer's buffer is reused for the next request; the spool takes the text.
        if (auto kept = body_.append(writer_.pending()); !kept && !body_error_) body_error_ = std::move(kept.error());
        writer_.clear_pending();
        return;
    }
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

platform::Result<platform::SpooledFile> DeployBatch::take_body() && {
    // The closing bracket and any text still pending are flushed into the spool in the same way
    // add flushes a request.
    writer_.end_array();
    if (auto kept = body_.append(writer_.pending()); !kept && !body_error_) body_error_ = std::move(kept.error());
    writer_.clear_pending();
    // A failed append means the spool may be missing text, so the error takes precedence over the
    // body.
    if (body_error_) return std::unexpected(std::move(*body_error_));
    return std::move(body_);
}

}  // namespace kivi_cli::commands::deploy::deploy
