#include "dbt_utils/models.hpp"

#include "platform/json_decode.hpp"
#include "platform/json_record_reader.hpp"

namespace dbt_utils::models {

using platform::json::Cursor;
using platform::json::DecodeStatus;
using platform::json::RecordReader;

DecodeStatus decode(Cursor cursor, TableMetadata& out) {
    RecordReader r(cursor, "struct TableMetadata");
    r.required("type", out.type);
    r.required("schema", out.schema);
    r.required("name", out.name);
    r.optional("database", out.database);
    r.optional("comment", out.comment);
    r.optional("owner", out.owner);
    return r.finish();
}

DecodeStatus decode(Cursor cursor, ColumnMetadata& out) {
    RecordReader r(cursor, "struct ColumnMetadata");
    r.required("type", out.type);
    r.required("index", out.index);
    r.required("name", out.name);
    r.optional("comment", out.comment);
    return r.finish();
}

DecodeStatus decode(Cursor cursor, StatsItem& out) {
    RecordReader r(cursor, "struct StatsItem");
    r.required("id", out.id);
    r.required("label", out.label);
    r.optional("value", out.value);
    r.required("include", out.include);
    r.optional("description", out.description);
    return r.finish();
}

// The derived fields are filled by the loader, never read.
DecodeStatus decode(Cursor cursor, CatalogNode& out) {
    RecordReader r(cursor, "struct CatalogNode");
    r.optional("metadata", out.metadata);
    r.optional("columns", out.columns);
    r.optional("stats", out.stats);
    r.optional("unique_id", out.unique_id);
    return r.finish();
}

DecodeStatus decode(Cursor cursor, CatalogMetadata& out) {
    RecordReader r(cursor, "struct CatalogMetadata");
    r.optional("dbt_schema_version", out.dbt_schema_version);
    r.optional("dbt_version", out.dbt_version);
    r.optional("generated_at", out.generated_at);
    r.optional("invocation_id", out.invocation_id);
    r.optional("invocation_started_at", out.invocation_started_at);
    r.optional("env", out.env);
    return r.finish();
}

DecodeStatus decode(Cursor cursor, DbtCatalog& out) {
    RecordReader r(cursor, "struct DbtCatalog");
    r.optional("metadata", out.metadata);
    r.optional("nodes", out.nodes);
    r.optional("sources", out.sources);
    r.optional("errors", out.errors);
    r.optional("macros", out.macros);
    r.optional("exposures", out.exposures);
    r.optional("metrics", out.metrics);
    r.optional("selectors", out.selectors);
    r.optional("disabled", out.disabled);
    r.optional("parent_map", out.parent_map);
    r.optional("child_map", out.child_map);
    return r.finish();
}

}  // namespace dbt_utils::models
