#include "utils/kivi/types.hpp"

#include <array>
#include <map>
#include <utility>

#include "platform/json_decode.hpp"
#include "platform/json_record_reader.hpp"

namespace kivi_cli::utils::kivi::types {
namespace {

using platform::json::Cursor;
using platform::json::DecodeStatus;
using platform::json::RecordReader;
using platform::json::Writer;

constexpr std::array<std::string_view, 10> kErrorTypeNames = {
    "TableNotFound",       "ColumnNotFound",  "TypeMismatch",    "DataSourceError", "ModelNotFound",
    "InvalidRelationship", "ExpressionError", "ProjectNotFound", "InvalidKiviYml",  "DataSourceMismatch",
};

// How a type error names a value given as compact JSON text.
std::string describe(const std::string& compact) {
    switch (compact.front()) {
        case '{': return "map";
        case '[': return "sequence";
        case '"': return "string " + compact;
        case 'n': return "null";
        case 't':
        case 'f': return "boolean `" + compact + "`";
        default:
            const bool integer = compact.find_first_of(".eE") == std::string::npos;
            return (integer ? "integer `" : "floating point `") + compact + "`";
    }
}

platform::json::DecodeError unknown_error_type(std::string_view name) {
    std::string message = "unknown variant `" + std::string(name) + "`, expected one of ";
    for (std::size_t i = 0; i < kErrorTypeNames.size(); ++i) {
        if (i > 0) message += ", ";
        message += "`" + std::string(kErrorTypeNames[i]) + "`";
    }
    return {message};
}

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
    w.key("api_key");
    w.string(request.api_key);
    w.end_object();
}

void write(Writer& w, const PostDataSourcesRequest& request) {
    w.begin_object();
    w.key("name");
    w.string(request.name);
    query_engine::credentials::write_members(w, request.credential);
    w.end_object();
}

void write(Writer& w, const DeployDatasetsColumnsRequest& request) {
    w.begin_object();
    w.key("name");
    w.string(request.name);
    w.key("description");
    w.string(request.description);
    w.key("semantic_type");
    w.string_or_null(request.semantic_type);
    w.key("expr");
    w.string_or_null(request.expr);
    w.key("type");
    w.string_or_null(request.type);
    w.key("agg");
    w.string_or_null(request.agg);
    w.key("searchable");
    w.boolean(request.searchable);
    w.end_object();
}

void write(Writer& w, const DeployDatasetsEntityRelationshipsRequest& request) {
    w.begin_object();
    w.key("name");
    w.string(request.name);
    w.key("expr");
    w.string(request.expr);
    w.key("type");
    w.string(request.type);
    w.end_object();
}

void write(Writer& w, const DeployDatasetsRequest& request) {
    w.begin_object();
    w.key("id");
    if (request.id) {
        w.string(request.id->text());
    } else {
        w.null();
    }
    w.key("data_source_name");
    w.string(request.data_source_name);
    w.key("env");
    w.string(request.env);
    w.key("type");
    w.string(request.type);
    w.key("name");
    w.string(request.name);
    w.key("model");
    w.string_or_null(request.model);
    w.key("schema");
    w.string(request.schema);
    w.key("database");
    w.string_or_null(request.database);
    w.key("description");
    w.string(request.description);
    w.key("sql_definition");
    w.string_or_null(request.sql_definition);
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
    w.key("yml_file");
    w.string_or_null(request.yml_file);
    w.end_object();
}

std::string to_json(const ValidateApiKeyRequest& request) { return compact(request); }
std::string to_json(const PostDataSourcesRequest& request) { return compact(request); }
std::string to_json(const DeployDatasetsRequest& request) { return compact(request); }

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

DecodeStatus decode(Cursor value, ValidationErrorType& out) {
    // The value may be a string or an object, and a cursor reads a value only
    // once: it is taken whole, then looked at. (Errors here carry no position.)
    platform::json::Value any;
    if (auto read = value.read_value(any); !read) return read;
    const std::string& text = any.compact();
    std::string name;
    if (text.front() == '"') {
        name = *platform::json::decode_document<std::string>(text);
    } else if (text.front() == '{') {
        auto entries = platform::json::decode_document<std::map<std::string, platform::json::Value>>(text);
        if (!entries || entries->size() != 1) {
            return std::unexpected(platform::json::DecodeError{"invalid type: map, expected enum ValidationErrorType"});
        }
        const auto& [key, unit] = *entries->begin();
        if (!unit.is_null()) {
            return std::unexpected(
                platform::json::DecodeError{"invalid type: " + describe(unit.compact()) + ", expected unit"});
        }
        name = key;
    } else {
        return std::unexpected(
            platform::json::DecodeError{"invalid type: " + describe(text) + ", expected enum ValidationErrorType"});
    }
    const auto type = validation_error_type_named(name);
    if (!type) return std::unexpected(unknown_error_type(name));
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
    r.required("errors", out.errors);
    return r.finish();
}

DecodeStatus decode(Cursor value, DeployDatasetsResponse& out) {
    RecordReader r(value, "struct DeployDatasetsResponse");
    r.required("results", out.results);
    return r.finish();
}

}  // namespace kivi_cli::utils::kivi::types
