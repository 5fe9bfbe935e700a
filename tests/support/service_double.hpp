#pragma once
// A stand-in for the KivAI service, served from inside the test process on
// 127.0.0.1 and an ephemeral port, over HTTP or HTTPS (with the certificate
// of test_certificates.hpp). It records every request and answers as the test
// scripts it, per path; a path without a script gets 404 with no body.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.hpp"

namespace kivi_test {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string method;
    std::string path;    // without the query
    std::string target;  // as sent: path and query
    HeaderList headers;
    std::string body;
    int client_port = 0;        // the client's end of the connection
    std::size_t body_size = 0;  // bytes of the body as received, also when they were only counted

    // The first value of the header, its name compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

struct Reply {
    int status = 200;
    // A body without Content-Type goes out as "text/plain" (the server library's rule).
    HeaderList headers;
    std::string body;
    bool gzip = false;                   // send the body gzip-compressed (Content-Encoding: gzip)
    std::chrono::milliseconds delay{0};  // wait this long before answering anything
    std::string redirect_to;             // a path ("/x", on this server) or a URL for Location
    // After the body, this many more bytes ("x"), made as they are sent and
    // never held whole: answers far larger than memory.
    std::uint64_t filler_bytes = 0;
    // Shut the connection without any answer once the request has been read.
    bool hang_up = false;

    static Reply empty(int status);
    static Reply json(int status, std::string body);
    static Reply text(int status, std::string body, std::string content_type);
    // No answer at all: the client sees the connection closed.
    static Reply no_answer();
    // Status 302 unless given; Location is redirect_to.
    static Reply redirect(std::string to, int status = 302);
    // Content-Encoding gzip, with a small body that inflates to this many zero
    // bytes (one compressed megabyte repeated, so it is quick to make).
    static Reply gzip_bomb(int status, std::uint64_t inflated_bytes);

    // How a service's error may quote the request it refuses.
    enum class Echo {
        raw,          // text: the request line, the headers and the body as they came
        json_string,  // {"error": that text as one JSON string}, non-ASCII as \u escapes
        validation,   // {"detail":[{"msg":"invalid","input":<the body>},{..."input":<the headers>}]}, likewise
    };
    // An answer of `status` that quotes the request in that shape.
    static Reply echo(const RecordedRequest& request, Echo shape, int status = 422);
};

// "raw", "json_string" or "validation", in test names and messages.
void PrintTo(Reply::Echo shape, std::ostream* os);

class ServiceDouble {
public:
    enum class Scheme { http, https };
    struct Options {
        Scheme scheme = Scheme::http;
        int port = 0;        // 0: an ephemeral port
        bool record = true;  // keep every request (off for long runs with big bodies)
    };
    using Handler = std::function<Reply(const RecordedRequest&)>;
    using Log = std::function<void(const RecordedRequest&, const Reply&)>;

    // Listening once this returns.
    static platform::Result<std::unique_ptr<ServiceDouble>> start(Options options);
    static platform::Result<std::unique_ptr<ServiceDouble>> start() { return start(Options{}); }
    ~ServiceDouble();  // stops serving; delayed answers are cut short
    ServiceDouble(const ServiceDouble&) = delete;
    ServiceDouble& operator=(const ServiceDouble&) = delete;

    // "http://127.0.0.1:PORT", with no slash at the end.
    std::string base_url() const;
    int port() const;

    // Scripts the answer to every request for the path, whatever its method.
    void answer(std::string path, Reply reply);
    void answer(std::string path, Handler handler);
    // The same, but the bodies of requests to the path are only counted as
    // they arrive, never kept: the handler and the record see an empty body
    // and its body_size. For benchmarks that send bodies of hundreds of MB.
    void answer_counting_body(std::string path, Handler handler);
    // Called after each answer (the standalone program logs with it).
    void set_log(Log log);

    std::vector<RecordedRequest> requests() const;
    void clear_requests();

private:
    struct Impl;
    explicit ServiceDouble(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kivi_test
