#pragma once
// The failure of an HTTP request: what went wrong (the kind) and, when known,
// the URL it concerns. The one-line text names the kind and the URL only; the
// underlying cause is kept apart for debugging and never part of that text.

#include <expected>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace platform::http {

enum class ErrorKind {
    builder,                // the request could not be built (unusable URL, bad header)
    request,                // sending failed: DNS, connect, TLS, time limit before the answer
    redirect,               // a redirect could not be followed
    cross_origin_redirect,  // a redirect led to another origin (or from https to plain http)
    body,                   // the answer's body could not be read whole
    decode,                 // the answer's body could not be decoded
    too_large,              // the answer's body, decoded, is larger than the client accepts
};

class RequestError {
public:
    // An empty url means the URL is not known (it is then left out of the text).
    // `location`, when the URL is one that a redirect named (so the peer chose
    // it): that redirect's Location as the peer sent it, before it was resolved
    // and re-encoded into the URL.
    explicit RequestError(ErrorKind kind, std::string url = {}, std::string cause = {}, std::string location = {});

    ErrorKind kind() const { return kind_; }
    const std::string& url() const { return url_; }
    bool redirected() const { return !location_.empty(); }
    const std::string& location() const { return location_; }
    // The underlying library's description; for debugging only.
    const std::string& cause() const { return cause_; }

    // "error sending request for url (http://host/path)", or the kind text alone.
    std::string text() const;
    Error to_error() const { return Error(text()); }

private:
    ErrorKind kind_;
    std::string url_;
    std::string cause_;
    std::string location_;
};

// "builder error", "error sending request", "error following redirect",
// "redirect to another origin refused", "request or response body error",
// "error decoding response body", "response body larger than 64 MiB".
std::string_view kind_text(ErrorKind kind);

template <class T>
using RequestResult = std::expected<T, RequestError>;

}  // namespace platform::http
