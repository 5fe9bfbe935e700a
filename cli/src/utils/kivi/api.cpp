#include "utils/kivi/api.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "platform/json/decode.hpp"
#include "platform/secret_mask.hpp"

namespace kivi_cli::utils::kivi::api {
namespace {

namespace http = platform::http;

constexpr std::string_view kValidatePath = "/api/v1/api_keys/validate";
constexpr std::string_view kDataSourcesPath = "/api/v1/data_sources";
constexpr std::string_view kDeployPath = "/api/v1/datasets/deploy";

std::string url_of(const std::string& base_url, std::string_view path) {
    // Plain concatenation: a base ending in "/" gives two slashes, as given.
    std::string url = base_url;
    url += path;
    return url;
}

// The record in a success answer's body, or the one-line text of why it
// could not be had: the body's own failure, or a decoding failure.
template <class T>
std::expected<T, std::string> read_answer(const http::Response& response) {
    auto bytes = http::body_bytes(response);
    if (!bytes) return std::unexpected(bytes.error().text());
    auto record = platform::json::decode_document<T>(*bytes);
    // The decoder's detail stays out of the message, as with any client.
    if (!record) return std::unexpected(std::string(http::kind_text(http::ErrorKind::decode)));
    return std::move(*record);
}

// The body of a failure answer as it may be shown, or its own failure when it
// cannot be read. The secrets are masked in the bytes as they came as well as
// in the text decoded from them: a secret echoed in UTF-8 under the label of
// another charset (latin-1, say) no longer spells itself once decoded by it.
std::expected<std::string, std::string> shown_failure_body(const http::Response& response,
                                                           const platform::SecretMask& mask) {
    auto bytes = http::body_bytes(response);
    if (!bytes) return std::unexpected(bytes.error().text());
    const std::string_view content_type = http::find_header(response.headers, "Content-Type").value_or("");
    return mask.apply(http::decode_text(mask.apply(*bytes), content_type));
}

// The one-line text of a request that got no answer. A URL that a redirect
// named came from the service, so it is masked; the one asked for is not.
// Resolving the redirect's Location may have re-encoded a secret it echoed
// past recognition: when the Location as the service sent it holds one, the
// text names that Location, masked, instead of the URL made of it.
std::string failure_text(const http::RequestError& error, const platform::SecretMask& mask) {
    if (!error.redirected()) return error.text();
    std::string location = mask.apply(error.location());
    std::string named = location != error.location() ? std::move(location) : mask.apply(error.url());
    return http::RequestError(error.kind(), std::move(named)).text();
}

// A deployment that got no answer: the message names the request and the
// failure's kind; the library's own description stays in the chain below it,
// for the detail line the deploy command prints.
platform::Error no_answer(const std::string& prefix, const http::RequestError& error,
                          const platform::SecretMask& mask) {
    std::string message = prefix + failure_text(error, mask);
    if (error.cause().empty()) return platform::Error(std::move(message));
    // The library's description may quote what the peer sent (a name in its certificate, a place it pointed to).
    return platform::Error(mask.apply(error.cause())).context(std::move(message));
}

}  // namespace

platform::Result<KiviClient> KiviClient::create(std::string base_url, std::string api_key) {
    auto client = http::Client::create(http::Options{.timeout = kRequestTimeout});
    if (!client) return std::unexpected(std::move(client.error()));
    return KiviClient(std::move(base_url), std::move(api_key), std::move(*client));
}

platform::SecretMask KiviClient::secret_mask() const {
    platform::SecretMask mask;
    mask.add(api_key_);
    return mask;
}

platform::Result<http::Headers> KiviClient::build_headers() const {
    std::string value = "Bearer " + api_key_;
    if (!http::is_valid_header_value(value)) return platform::fail("failed to parse header value");
    return http::Headers{{"Authorization", std::move(value)}};
}

platform::Result<types::ValidateApiKeyResponse> KiviClient::validate_api_key() {
    http::Headers headers{{"Content-Type", "application/json"}, {"Accept", "*/*"}, {"User-Agent", "kivi-cli"}};
    auto response = client_.post(url_of(base_url_, kValidatePath), std::move(headers),
                                 types::to_json(types::ValidateApiKeyRequest{api_key_}));
    const platform::SecretMask mask = secret_mask();
    if (!response) return platform::fail("Request failed: " + failure_text(response.error(), mask));
    if (http::is_success(response->status)) {
        auto answer = read_answer<types::ValidateApiKeyResponse>(*response);
        if (!answer) return platform::fail("Failed to parse validate API key response: " + answer.error());
        return *answer;
    }
    auto body = shown_failure_body(*response, mask);
    if (!body) return platform::fail(body.error());
    return platform::fail("Failed to validate API key. Status: " + http::status_text(response->status) +
                          ", Response: " + *body);
}

std::expected<void, RequestFailure> KiviClient::post_data_sources(const types::PostDataSourcesRequest& request) {
    const auto failure = [](std::string message, std::string answer = {}) {
        return std::unexpected(RequestFailure{platform::Error(std::move(message)), std::move(answer)});
    };
    auto headers = build_headers();
    if (!headers) return std::unexpected(RequestFailure{std::move(headers.error()), {}});
    headers->emplace_back("Content-Type", "application/json");
    auto response = client_.post(url_of(base_url_, kDataSourcesPath), std::move(*headers), types::to_json(request));
    platform::SecretMask mask = secret_mask();
    for (const std::string& secret : query_engine::credentials::secret_values(request.credential)) mask.add(secret);
    if (!response) return failure("POST /api/v1/data_sources failed: " + failure_text(response.error(), mask));
    if (http::is_success(response->status)) return {};
    auto body = shown_failure_body(*response, mask);
    if (!body) return failure(body.error());
    // The answer unmasked, for the caller to decide on (it was read above).
    return failure("POST /api/v1/data_sources failed: " + *body, http::body_text(*response).value_or(""));
}

platform::Result<types::DeployDatasetsResponse> KiviClient::deploy_datasets(
    const std::vector<types::DeployDatasetsRequest>& requests) {
    http::Request request;
    request.body = types::to_json(requests);
    return send_deployment(std::move(request));
}

platform::Result<types::DeployDatasetsResponse> KiviClient::deploy_datasets_body(
    const platform::SpooledFile& json_body) {
    http::Request request;
    request.body_stream = http::BodyStream{json_body.size(), [&json_body](std::uint64_t offset, std::span<char> out) {
                                               return json_body.read_at(offset, out);
                                           }};
    return send_deployment(std::move(request));
}

platform::Result<types::DeployDatasetsResponse> KiviClient::send_deployment(http::Request request) {
    auto headers = build_headers();
    if (!headers) return std::unexpected(std::move(headers.error()));
    headers->emplace_back("Content-Type", "application/json");
    request.method = "POST";
    request.url = url_of(base_url_, kDeployPath);
    request.headers = std::move(*headers);
    auto response = client_.send(request);
    const platform::SecretMask mask = secret_mask();
    if (!response) {
        return platform::fail(no_answer("POST /api/v1/datasets/deploy request failed: ", response.error(), mask));
    }
    if (http::is_success(response->status)) {
        auto answer = read_answer<types::DeployDatasetsResponse>(*response);
        if (!answer) return platform::fail("Failed to parse successful deploy response: " + answer.error());
        return std::move(*answer);
    }
    auto body = shown_failure_body(*response, mask);
    if (!body) return platform::fail(body.error());
    return platform::fail("POST /api/v1/datasets/deploy failed with status " + http::status_text(response->status) +
                          ": " + *body);
}

}  // namespace kivi_cli::utils::kivi::api
