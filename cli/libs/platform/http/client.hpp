#pragma once
// The HTTP client: built once, then reused for every request so that the
// connection can stay open between them.
//
// Behaviour: TLS verified against the system's roots, or against SSL_CERT_FILE
// and SSL_CERT_DIR when set (they take the roots' place); proxies from the
// environment; redirects followed within the first URL's origin only, at most
// 10 (one to another scheme, host or port fails the request with
// ErrorKind::cross_origin_redirect, naming where it led); gzip answers
// accepted and decoded; Accept "*/*" unless the request sets its own; no
// User-Agent unless the request sets one; one overall time limit per request,
// redirects included, from connecting until the body has been read; answer
// bodies of at most kMaxBodyBytes once decoded (a larger one is cut off as it
// arrives and reported as ErrorKind::too_large).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/error.hpp"
#include "platform/http/error.hpp"
#include "platform/http/header.hpp"
#include "platform/http/response.hpp"

namespace platform::http {

// The most an answer's body may hold once decoded: far above any answer the
// client is meant for, far below what would exhaust memory.
inline constexpr size_t kMaxBodyBytes = size_t{64} << 20;

struct Options {
    // Overall limit of one request, redirects included; zero means none.
    std::chrono::milliseconds timeout{0};
};

// A request body read in pieces as it is sent, for bodies too large to hold
// as one string: `size` bytes (sent with that Content-Length) that `read`
// copies out from an offset on. A redirect that sends the body again reads
// it again from the start.
struct BodyStream {
    std::uint64_t size = 0;
    // Fills the front of `out` with the bytes from `offset` on and says how
    // many; fails when they cannot be had, which ends the request.
    std::function<Result<std::size_t>(std::uint64_t offset, std::span<char> out)> read;
};

struct Request {
    std::string method = "GET";
    std::string url;
    Headers headers;
    std::string body;
    // Sent instead of `body` when set.
    std::optional<BodyStream> body_stream;
};

class Client {
public:
    // Fails with the library's text when the client cannot be set up, for
    // instance when the certificate file named by SSL_CERT_FILE cannot be read.
    static Result<Client> create(Options options);

    Client(Client&&) noexcept;
    Client& operator=(Client&&) noexcept;
    ~Client();

    // Sends the request and reads the whole answer. Any status is an answer;
    // an error means no answer arrived (or the request could not be built).
    // A failure while reading the body after the answer's headers arrived is
    // reported in Response::body_error instead. Not for concurrent use.
    RequestResult<Response> send(const Request& request);
    RequestResult<Response> post(std::string url, Headers headers, std::string body);

private:
    RequestResult<Response> follow(const Request& request, const std::string& first_url);

    struct Impl;
    explicit Client(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::http
