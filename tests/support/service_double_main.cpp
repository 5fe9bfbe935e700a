// kivi_service_double: the service double as a program, serving HTTP on
// 127.0.0.1 until it gets SIGINT or SIGTERM.
//
//   kivi_service_double [--port N] [--api-key KEY] [--deploy-answer FILE]
//
// The first line on stdout is the base URL. Every request is logged to stderr.
// Without --api-key any non-empty key is valid; with it, only that key (and
// the other two calls then need "Authorization: Bearer KEY").
// With --deploy-answer every deployment is answered with the file's text and
// its body is only counted, not read as JSON: for benchmarks, so that they
// measure the client rather than this program.

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "support/file_facts.hpp"
#include "support/service_double.hpp"

namespace {

using kivi_test::RecordedRequest;
using kivi_test::Reply;
using json = nlohmann::ordered_json;

struct Settings {
    int port = 0;
    std::optional<std::string> api_key;
    std::optional<std::string> deploy_answer;  // the file's text
};

std::optional<Settings> parse_arguments(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        if (arg == "--port") {
            char* end = nullptr;
            const long port = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || port < 0 || port > 65535) return std::nullopt;
            settings.port = static_cast<int>(port);
        } else if (arg == "--api-key") {
            settings.api_key = argv[++i];
        } else if (arg == "--deploy-answer") {
            settings.deploy_answer = test_support::read_whole_file(argv[++i]);
            if (!settings.deploy_answer) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    return settings;
}

Reply error_reply(int status, std::string_view message) { return Reply::json(status, json{{"error", message}}.dump()); }

std::string string_field(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool authorized(const RecordedRequest& request, const Settings& settings) {
    return !settings.api_key || request.header("Authorization") == "Bearer " + *settings.api_key;
}

Reply validate(const RecordedRequest& request, const Settings& settings) {
    const json body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("api_key") || !body["api_key"].is_string()) {
        return error_reply(400, "expected {\"api_key\": string}");
    }
    const auto key = body["api_key"].get<std::string>();
    const bool valid = !key.empty() && (!settings.api_key || key == *settings.api_key);
    return Reply::json(200, json{{"valid", valid}}.dump());
}

Reply data_sources(const RecordedRequest& request, const Settings& settings) {
    if (!authorized(request, settings)) return error_reply(401, "invalid api key");
    if (!json::parse(request.body, nullptr, false).is_object()) return error_reply(400, "expected a JSON object");
    return Reply::empty(201);
}

Reply deploy(const RecordedRequest& request, const Settings& settings) {
    if (!authorized(request, settings)) return error_reply(401, "invalid api key");
    const json body = json::parse(request.body, nullptr, false);
    if (!body.is_array()) return error_reply(400, "expected a JSON array of datasets");
    json results = json::array();
    for (const auto& dataset : body) {
        if (!dataset.is_object()) return error_reply(400, "expected a JSON array of datasets");
        results.push_back(json{{"success", true},
                               {"model_name", string_field(dataset, "name")},
                               {"data_source_name", string_field(dataset, "data_source_name")},
                               {"schema", string_field(dataset, "schema")},
                               {"errors", json::array()}});
    }
    return Reply::json(200, json{{"results", results}}.dump());
}

}  // namespace

int main(int argc, char** argv) {
    const auto settings = parse_arguments(argc, argv);
    if (!settings) {
        std::fprintf(stderr, "usage: kivi_service_double [--port N] [--api-key KEY] [--deploy-answer FILE]\n");
        return 2;
    }

    // Block the stop signals before the server's threads start, so that they
    // inherit the mask and only sigwait below sees the signals.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    auto server = kivi_test::ServiceDouble::start({.port = settings->port, .record = false});
    if (!server) {
        std::fprintf(stderr, "kivi_service_double: %s\n", server.error().outermost().c_str());
        return 1;
    }
    auto& double_ = **server;
    double_.answer("/api/v1/api_keys/validate", [&](const RecordedRequest& r) { return validate(r, *settings); });
    double_.answer("/api/v1/data_sources", [&](const RecordedRequest& r) { return data_sources(r, *settings); });
    if (settings->deploy_answer) {
        double_.answer_counting_body("/api/v1/datasets/deploy", [&](const RecordedRequest& r) {
            if (!authorized(r, *settings)) return error_reply(401, "invalid api key");
            return Reply::json(200, *settings->deploy_answer);
        });
    } else {
        double_.answer("/api/v1/datasets/deploy", [&](const RecordedRequest& r) { return deploy(r, *settings); });
    }
    double_.set_log([](const RecordedRequest& request, const Reply& reply) {
        std::fprintf(stderr, "%s %s -> %d (%zu bytes in, %zu bytes out)\n", request.method.c_str(),
                     request.target.c_str(), reply.status, request.body_size, reply.body.size());
    });

    std::printf("%s\n", double_.base_url().c_str());
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stop_signals, &signal);
    return 0;
}
