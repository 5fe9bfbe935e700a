#pragma once
// The records exchanged with the service's JSON API. Requests are only
// written (compact JSON, keys in declaration order, absent optional values as
// null); answers are only read (unknown keys ignored; duplicate or missing
// keys and values of the wrong type make the whole answer unreadable).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/cursor.hpp"
#include "platform/json/decode_error.hpp"
#include "platform/json/writer.hpp"
#include "platform/uuid.hpp"
#include "query_engine/credentials.hpp"

namespace kivi_cli::utils::kivi::types {

// ---- requests ----

struct ValidateApiKeyRequest {
    std::string api_key{};

    bool operator==(const ValidateApiKeyRequest&) const = default;
};

// The credential's keys are written into the same object, after `name`.
struct PostDataSourcesRequest {
    std::string name{};
    query_engine::credentials::Credential credential{};

    bool operator==(const PostDataSourcesRequest&) const = default;
};

struct DeployDatasetsColumnsRequest {
    std::string name{};
    std::string description{};
    std::optional<std::string> semantic_type{};
    std::optional<std::string> expr{};
    std::optional<std::string> type{};
    std::optional<std::string> agg{};
    bool searchable = false;

    bool operator==(const DeployDatasetsColumnsRequest&) const = default;
};

struct DeployDatasetsEntityRelationshipsRequest {
    std::string name{};
    std::string expr{};
    std::string type{};

    bool operator==(const DeployDatasetsEntityRelationshipsRequest&) const = default;
};

struct DeployDatasetsRequest {
    std::optional<platform::Uuid> id{};
    std::string data_source_name{};
    std::string env{};
    std::string type{};
    std::string name{};
    std::optional<std::string> model{};
    std::string schema{};
    std::optional<std::string> database{};
    std::string description{};
    std::optional<std::string> sql_definition{};
    // None (written as null) differs from an empty list (written as []).
    std::optional<std::vector<DeployDatasetsEntityRelationshipsRequest>> entity_relationships{};
    std::vector<DeployDatasetsColumnsRequest> columns{};
    std::optional<std::string> yml_file{};

    bool operator==(const DeployDatasetsRequest&) const = default;
};

void write(platform::json::Writer& w, const ValidateApiKeyRequest& request);
void write(platform::json::Writer& w, const PostDataSourcesRequest& request);
void write(platform::json::Writer& w, const DeployDatasetsColumnsRequest& request);
void write(platform::json::Writer& w, const DeployDatasetsEntityRelationshipsRequest& request);
void write(platform::json::Writer& w, const DeployDatasetsRequest& request);

// The compact JSON text of a request.
std::string to_json(const ValidateApiKeyRequest& request);
std::string to_json(const PostDataSourcesRequest& request);
std::string to_json(const DeployDatasetsRequest& request);
// The body of a deployment: one array holding every request in order.
std::string to_json(const std::vector<DeployDatasetsRequest>& requests);

// ---- answers ----

enum class ValidationErrorType {
    TableNotFound,
    ColumnNotFound,
    TypeMismatch,
    DataSourceError,
    ModelNotFound,
    InvalidRelationship,
    ExpressionError,
    ProjectNotFound,
    InvalidKiviYml,
    DataSourceMismatch,
};

// The name exactly as the service writes it ("TableNotFound").
std::string_view name_of(ValidationErrorType type);
// The type of that exact name; none for any other text.
std::optional<ValidationErrorType> validation_error_type_named(std::string_view name);

struct ValidateApiKeyResponse {
    bool valid = false;

    bool operator==(const ValidateApiKeyResponse&) const = default;
};

struct ValidationError {
    ValidationErrorType error_type = ValidationErrorType::TableNotFound;
    std::optional<std::string> column_name{};
    std::string message{};
    std::optional<std::string> suggestion{};

    bool operator==(const ValidationError&) const = default;
};

struct ValidationResult {
    bool success = false;
    std::string model_name{};
    std::string data_source_name{};
    std::string schema{};
    std::vector<ValidationError> errors{};

    bool operator==(const ValidationResult&) const = default;
};

struct DeployDatasetsResponse {
    std::vector<ValidationResult> results{};

    bool operator==(const DeployDatasetsResponse&) const = default;
};

// Read from a JSON string holding the name, or from an object whose one key
// is the name and whose value is null.
platform::json::DecodeStatus decode(platform::json::Cursor value, ValidationErrorType& out);
platform::json::DecodeStatus decode(platform::json::Cursor value, ValidateApiKeyResponse& out);
platform::json::DecodeStatus decode(platform::json::Cursor value, ValidationError& out);
platform::json::DecodeStatus decode(platform::json::Cursor value, ValidationResult& out);
platform::json::DecodeStatus decode(platform::json::Cursor value, DeployDatasetsResponse& out);

}  // namespace kivi_cli::utils::kivi::types
