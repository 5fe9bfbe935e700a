#pragma once
// Loading dbt's catalog: reading target/catalog.json, decoding it into the
// records of models.hpp and deriving each node's resource type and name from
// its unique id.

#include <filesystem>
#include <string_view>

#include "dbt_utils/models.hpp"
#include "platform/error.hpp"
#include "platform/json/decode_error.hpp"

namespace dbt_utils {

// Decodes catalog text; the derived fields stay absent.
platform::json::DecodeResult<models::DbtCatalog> parse_catalog(std::string_view text);

// Fills `resource_type` and `node_name` of every entry of `nodes` and
// `sources` from the entry's own `unique_id`.
void derive_node_fields(models::DbtCatalog& catalog);

// Prints "Loading dbt catalog from: {path}" (dimmed), then reads, decodes and
// derives. Fails when the path does not exist, cannot be read as UTF-8 text or
// does not decode; a decoding failure also prints its detail on stderr.
platform::Result<models::DbtCatalog> load_and_parse_catalog(const std::filesystem::path& path);

}  // namespace dbt_utils
