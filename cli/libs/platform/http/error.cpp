/*
 * Builds the one-line text of a request error from a fixed phrase per kind, adding the URL when
 * one is known; the cause and redirect location are stored but never enter that text.
 */
#include "platform/http/error.hpp"

#include <utility>

namespace platform::http {

RequestError::RequestError(ErrorKind kind, std::string url, std::string cause, std::string location)
    : kind_(kind), url_(std::move(url)), cause_(std::move(cause)), location_(std::move(location)) {}

std::string RequestError::text() const {
    std::string out(kind_text(kind_));
    if (!url_.empty()) {
        out += " for url (";
        out += url_;
        out += ')';
    }
    return out;
}

std::string_view kind_text(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::builder: return "builder error";
        case ErrorKind::request: return "error sending request";
        case ErrorKind::redirect: return "error following redirect";
        case ErrorKind::cross_origin_redirect: return "redirect to another origin refused";
        case ErrorKind::body: return "request or response body error";
        case ErrorKind::decode: return "error decoding response body";
        case ErrorKind::too_large: return "response body larger than 64 MiB";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "error";
}

}  // namespace platform::http
