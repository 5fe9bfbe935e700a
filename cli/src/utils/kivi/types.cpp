/*
 * Turns the service's request records into compact JSON and reads its answers back. Each request
 * record has a write overload that emits its fields in a fixed order through a Writer, and to_json
 * wraps a fresh Writer around one record or an array of deployments. Answers are read with
 * RecordReader, which is given each field and whose finish() gives the status. ValidationErrorType
 * is read and named through one table of names, so the table's order must follow the enum's.
 */
#include "utils/kivi/types.hpp"

#include <array>
#include <utility>

#include "platform/json/decode.hpp"
#include "platform/json/record_reader.hpp"

namespace kivi_cli::utils::kivi::types {
namespace {

using platform::json::Cursor;
using platform::json::DecodeStatus;
using platform::json::RecordReader;
using platform::json::Writer;

// Indexed by the enum's value both ways (name_of and validation_error_type_named), so a new
// variant needs its name at the same position and a larger array size.
constexpr std::array<std::string_view, 10> kErrorTypeNames = {
    "TableNotFound",       "ColumnNotFound",  "TypeMismatch",    "DataSourceError", "ModelNotFound",
    "InvalidRelationship", "ExpressionError", "ProjectNotFound", "InvalidKiviYml",  "DataSourceMismatch",
};

// Lists every accepted name, giving for example: unknown variant `Foo`, expected one of
// `TableNotFound`, `ColumnNotFound`, and so on.
std::string unknown_error_type(std::string_view name) {
    std::string message = "unknown variant `" + std::string(name) + "`, expected one of ";
    for (std::size_t i = 0; i < kErrorTypeNames.size(); ++i) {
        if (i > 0) message += ", ";
        message += "`" + std::string(kErrorTypeNames[i]) + "`";
    }
    return message;
}

// Finds the write overload for T by its argument, so any request record declared with one can be
// compacted.
template <class T>
std::string compact(const T& record) {
    Writer w;
    write(w, record);
    return std::move(w).str();
}

}  // namespace

// ---- requests ----

void write(Writer& w, const ValidateApiKeyRequest& request) {
    w.begin_object();
    w.field("api_key", request.api_key);
    w.end_object();
}

void write(Writer& w, const PostDataSourcesRequest& request) {
    w.begin_object();
    w.field("name", request.name);
    // The credential's members are written at the top level of the same object, beside name, not
    // nested under a key of their own.
    query_engine::credentials::write_members(w, request.credential);
    w.end_object();
}

void write(Writer& w, const DeployDatasetsColumnsRequest& request) {
    w.begin_object();
    w.field("name", request.name);
    w.field("description", request.description);
    w.field("semantic_type", request.semantic_type);
    w.field("expr", request.expr);
    w.field("type", request.type);
    w.field("agg", request.agg);
    w.field("searchable", request.searchable);
    w.end_object();
}

void write(Writer& w, const DeployDatasetsEntityRelationshipsRequest& request) {
    w.begin_object();
    w.field("name", request.name);
    w.field("expr", request.expr);
    w.field("type", request.type);
    w.end_object();
}

void write(Writer& w, const DeployDatasetsRequest& request) {
    w.begin_object();
    w.key("id");
    // A missing id is written as an explicit null rather than left out, and entity_relationships
    // below is handled the same way. columns is always an array, possibly empty.
    if (request.id) {
        w.string(request.id->text());
    } else {
        w.null();
    }
    w.field("data_source_name", request.data_source_name);
    w.field("env", request.env);
    w.field("type", request.type);
    w.field("name", request.name);
    w.field("model", request.model);
    w.field("schema", request.schema);
    w.field("database", request.database);
    w.field("description", request.description);
    w.field("sql_definition", request.sql_definition);
    w.key("entity_relationships");
    if (request.entity_relationships) {
        w.begin_array();
        for (const auto& relationship : *request.entity_relationships) write(w, relationship);
        w.end_array();
    } else {
        w.null();
    }
    w.key("columns");
    w.begin_array();
    for (const auto& column : request.columns) write(w, column);
    w.end_array();
    w.field("yml_file", request.yml_file);
    w.end_object();
}

std::string to_json(const ValidateApiKeyRequest& request) { return compact(request); }
std::string to_json(const PostDataSourcesRequest& request) { return compact(request); }
std::string to_json(const DeployDatasetsRequest& request) { return compact(request); }

// An empty vector gives "[]".
std::string to_json(const std::vector<DeployDatasetsRequest>& requests) {
    Writer w;
    w.begin_array();
    for (const auto& request : requests) write(w, request);
    w.end_array();
    return std::move(w).str();
}

// ---- answers ----

std::string_view name_of(ValidationErrorType type) { return kErrorTypeNames[static_cast<std::size_t>(type)]; }

std::optional<ValidationErrorType> validation_error_type_named(std::string_view name) {
    for (std::size_t i = 0; i < kErrorTypeNames.size(); ++i) {
        if (kErrorTypeNames[i] == name) return static_cast<ValidationErrorType>(i);
    }
    return std::nullopt;
}

// Accepts either a bare string such as "TableNotFound" or a one-key object whose value is null, as
// in {"TableNotFound": null}.
DecodeStatus decode(Cursor value, ValidationErrorType& out) {
    constexpr std::string_view expected = "enum ValidationErrorType";
    std::string name;
    switch (value.kind()) {
        case Cursor::Kind::string:
            if (auto read = value.read_string(name); !read) return read;
            break;
        case Cursor::Kind::object: {
            // {"TableNotFound": null}: one key, the name, and nothing else.
            std::size_t keys = 0;
            auto read = value.read_object(expected, [&](std::string_view key, Cursor unit) -> DecodeStatus {
                // A second key fails at once, before its value is read.
                if (++keys > 1)
                    return std::unexpected(value.error("invalid type: map, expected " + std::string(expected)));
                name = key;
                if (!unit.read_null()) return std::unexpected(unit.type_error("unit"));
                return {};
            });
            if (!read) return read;
            // An empty object has no name to look up, so it fails with the same message as an
            // object with too many keys.
            if (keys == 0) return std::unexpected(value.error("invalid type: map, expected " + std::string(expected)));
            break;
        }
        default: return std::unexpected(value.type_error(expected));
    }
    // Names must match exactly, case included; an unknown name fails with the list of accepted
    // ones.
    const auto type = validation_error_type_named(name);
    if (!type) return std::unexpected(value.error(unknown_error_type(name)));
    out = *type;
    return {};
}

DecodeStatus decode(Cursor value, ValidateApiKeyResponse& out) {
    RecordReader r(value, "struct ValidateApiKeyResponse");
    r.required("valid", out.valid);
    return r.finish();
}

DecodeStatus decode(Cursor value, ValidationError& out) {
    RecordReader r(value, "struct ValidationError");
    r.required("error_type", out.error_type);
    // column_name and suggestion may be absent, while error_type and message must be present.
    r.optional("column_name", out.column_name);
    r.required("message", out.message);
    r.optional("suggestion", out.suggestion);
    return r.finish();
}

DecodeStatus decode(Cursor value, ValidationResult& out) {
    RecordReader r(value, "struct ValidationResult");
    r.required("success", out.success);
    r.required("model_name", out.model_name);
    r.required("data_source_name", out.data_source_name);
    r.required("schema", out.schema);
    // errors is required even for a successful result.
    r.required("errors", out.errors);
    return r.finish();
}

DecodeStatus decode(Cursor value, DeployDatasetsResponse& out) {
    RecordReader r(value, "struct DeployDatasetsResponse");
    r.required("results", out.results);
    return r.finish();
}

}  // namespace kivi_cli::utils::kivi::types
