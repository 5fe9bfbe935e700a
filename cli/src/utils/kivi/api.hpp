#pragma once
// KiviClient: the one client of the service's JSON API. It holds the base
// URL (request paths are appended to it as they are, nothing normalised),
// the API key and one HTTP client reused for every request. Each request is
// sent once, with no retry; a failure is a general error whose message says
// which request failed and how. No message holds a secret that the request
// carried (the API key, a data source's password, token or key file): where
// the service's answer or a redirect echoes one, it is masked. The texts of a
// successful answer come as the service sent them, for decisions; the caller
// shows them through secret_mask().

#include <chrono>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.hpp"
#include "platform/http/client.hpp"
#include "platform/secret_mask.hpp"
#include "platform/spooled_file.hpp"
#include "utils/kivi/types.hpp"

namespace kivi_cli::utils::kivi::api {

// A request that failed: the message, which holds no secret of the request,
// and the body of the service's answer when it answered with a failure
// status. The body comes as the service sent it, for callers that decide on
// what the service said; it may echo a secret and is never to be shown.
struct RequestFailure {
    platform::Error error;
    std::string answer;
};

class KiviClient {
public:
    // The overall limit of one request, connecting and redirects included.
    static constexpr std::chrono::seconds kRequestTimeout{30};

    // Fails with the HTTP client's text when it cannot be set up.
    static platform::Result<KiviClient> create(std::string base_url, std::string api_key);

    const std::string& base_url() const { return base_url_; }
    const std::string& api_key() const { return api_key_; }
    // Hides the API key, which every request carries, in text that came from
    // the service.
    platform::SecretMask secret_mask() const;

    // Authorization: "Bearer {api_key}". Fails with "failed to parse header
    // value" when the key holds a control character other than tab.
    platform::Result<platform::http::Headers> build_headers() const;

    // POST /api/v1/api_keys/validate; the key travels in the body only.
    platform::Result<types::ValidateApiKeyResponse> validate_api_key();
    // POST /api/v1/data_sources; any success status will do. The message of a
    // failure hides the data source's secrets as well as the key.
    std::expected<void, RequestFailure> post_data_sources(const types::PostDataSourcesRequest& request);
    // POST /api/v1/datasets/deploy with every request in one body. When no
    // answer arrives, the HTTP library's description of why sits in the
    // error's chain below the message.
    platform::Result<types::DeployDatasetsResponse> deploy_datasets(
        const std::vector<types::DeployDatasetsRequest>& requests);
    // The same with the body already written: the JSON array of the requests,
    // spooled as it was built (for callers that do not hold every request).
    // It is streamed from the spool as it is sent.
    platform::Result<types::DeployDatasetsResponse> deploy_datasets_body(const platform::SpooledFile& json_body);

private:
    // Sends a deployment whose body the request holds.
    platform::Result<types::DeployDatasetsResponse> send_deployment(platform::http::Request request);

    KiviClient(std::string base_url, std::string api_key, platform::http::Client client)
        : base_url_(std::move(base_url)), api_key_(std::move(api_key)), client_(std::move(client)) {}

    std::string base_url_;
    std::string api_key_;
    platform::http::Client client_;
};

}  // namespace kivi_cli::utils::kivi::api
