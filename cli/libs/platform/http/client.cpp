#include "platform/http/client.hpp"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/utf8.hpp"

namespace platform::http {
namespace {

// libcurl's global state must be set up once per process before any handle.
Status global_init() {
    static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) return fail(curl_easy_strerror(code));
    return {};
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// libcurl ignores the upper-case HTTP_PROXY on purpose: in a CGI program it
// could come from a request header ("Proxy:"). Honour it, except there.
std::optional<std::string> upper_case_http_proxy() {
    if (std::getenv("http_proxy") != nullptr || std::getenv("REQUEST_METHOD") != nullptr) {
        return std::nullopt;
    }
    return environment("HTTP_PROXY");
}

bool can_read(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

std::string url_part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return {};
    std::string out(text);
    curl_free(text);
    return out;
}

bool is_allowed_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

// The URL in its normal form, or a builder error when it cannot be used.
// A URL that cannot even be parsed is not known, so the error leaves it out.
RequestResult<std::string> usable_url(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed) return std::unexpected(RequestError(ErrorKind::builder, {}, "out of memory"));
    const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (code != CURLUE_OK) {
        return std::unexpected(RequestError(ErrorKind::builder, {}, curl_url_strerror(code)));
    }
    std::string normal = url_part(parsed.get(), CURLUPART_URL);
    if (!is_allowed_scheme(url_part(parsed.get(), CURLUPART_SCHEME))) {
        return std::unexpected(RequestError(ErrorKind::builder, normal, "URL scheme is not allowed"));
    }
    return normal;
}

// The Location of an answer that redirects: any 3xx but 304 with a Location
// that is not empty.
std::optional<std::string_view> redirect_location(int status, const Headers& headers) {
    if (status < 300 || status >= 400 || status == 304) return std::nullopt;
    const auto location = find_header(headers, "Location");
    if (!location || location->empty()) return std::nullopt;
    return location;
}

// Where a redirect from `from` leads: the Location resolved against it (a
// relative one as a browser would), or the redirect error when it cannot be.
RequestResult<std::string> redirect_target(const std::string& from, const std::string& location) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) return std::unexpected(RequestError(ErrorKind::redirect, location, "out of memory", location));
    CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, from.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (code == CURLUE_OK) {
        code = curl_url_set(url.get(), CURLUPART_URL, location.c_str(),
                            CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE);
    }
    if (code != CURLUE_OK) {
        return std::unexpected(RequestError(ErrorKind::redirect, location, curl_url_strerror(code), location));
    }
    return url_part(url.get(), CURLUPART_URL);
}

// Scheme, host and port (the scheme's default when none is written): what
// must stay the same for a redirect to be followed.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

std::optional<Origin> origin_of(const std::string& url) {
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    std::string port;
    char* text = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_PORT, &text, CURLU_DEFAULT_PORT) == CURLUE_OK && text != nullptr) {
        port = text;
        curl_free(text);
    }
    return Origin{ascii::lower(url_part(parsed.get(), CURLUPART_SCHEME)),
                  ascii::lower(url_part(parsed.get(), CURLUPART_HOST)), port};
}

// The code of a status line such as "HTTP/1.1 200 OK" or "HTTP/2 404".
int status_of(std::string_view line) {
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) return 0;
    int code = 0;
    for (const char ch : line.substr(space + 1, 3)) {
        if (ch < '0' || ch > '9') return 0;
        code = code * 10 + (ch - '0');
    }
    return code;
}

bool same_origin(const std::string& a, const std::string& b) {
    const auto origin_a = origin_of(a);
    return origin_a && origin_a == origin_of(b);
}

// The method and body of the request that follows a redirect, as browsers
// have it: 303 turns anything but HEAD into a GET without body, 301 and 302
// turn a POST into one; the others (307, 308 above all) keep both.
struct Hop {
    std::string method;
    bool with_body = true;
};

void follow_redirect(Hop& hop, int status) {
    if ((status == 303 && hop.method != "HEAD") || ((status == 301 || status == 302) && hop.method == "POST")) {
        hop.method = "GET";
        hop.with_body = false;
    }
}

constexpr int kMaxRedirects = 10;

static_assert(kMaxBodyBytes == size_t{64} << 20, "the text of ErrorKind::too_large names the limit");

}  // namespace

struct Client::Impl {
    CURL* handle = nullptr;
    std::optional<std::string> http_proxy;
    std::chrono::milliseconds timeout{0};
    char error_buffer[CURL_ERROR_SIZE] = {};

    // State of the request in flight.
    Response response;
    int header_status = 0;
    // The final answer's headers are complete: a failure from here on is a body failure.
    bool answered = false;
    // The body grew past kMaxBodyBytes and was cut off.
    bool too_large = false;
    // The streamed request body in flight, how far libcurl has read it, and
    // why reading it failed.
    const BodyStream* body_stream = nullptr;
    std::uint64_t body_offset = 0;
    std::string body_stream_error;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        if (handle != nullptr) curl_easy_cleanup(handle);
    }

    static size_t on_body(char* data, size_t size, size_t count, void* self) {
        auto& impl = *static_cast<Impl*>(self);
        // Counted after decoding: a small compressed answer may inflate without end.
        if (size * count > kMaxBodyBytes - impl.response.body.size()) {
            impl.too_large = true;
            return 0;
        }
        try {
            impl.response.body.append(data, size * count);
        } catch (const std::bad_alloc&) {
            return 0;  // makes libcurl stop with a write error
        }
        return size * count;
    }

    static size_t on_body_stream_read(char* buffer, size_t size, size_t count, void* self) {
        auto& impl = *static_cast<Impl*>(self);
        if (impl.body_stream == nullptr) return 0;
        try {
            auto got = impl.body_stream->read(impl.body_offset, std::span<char>(buffer, size * count));
            if (!got) {
                impl.body_stream_error = got.error().outermost();
                return CURL_READFUNC_ABORT;
            }
            impl.body_offset += *got;
            return *got;
        } catch (const std::bad_alloc&) {
            impl.body_stream_error = "out of memory";
            return CURL_READFUNC_ABORT;
        }
    }

    // libcurl rewinds the body to send it again after a redirect.
    static int on_body_stream_seek(void* self, curl_off_t offset, int origin) {
        auto& impl = *static_cast<Impl*>(self);
        if (impl.body_stream == nullptr || origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
        impl.body_offset = static_cast<std::uint64_t>(offset);
        return CURL_SEEKFUNC_OK;
    }

    static size_t on_header(char* data, size_t size, size_t count, void* self) {
        auto& impl = *static_cast<Impl*>(self);
        try {
            impl.header_line(std::string_view(data, size * count));
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return size * count;
    }

    // libcurl hands over the header lines of every answer, redirects and
    // interim answers included; keep only the last answer's.
    void header_line(std::string_view line) {
        Headers& headers = response.headers;
        if (line.starts_with("HTTP/")) {
            header_status = status_of(line);
            headers.clear();
            answered = false;
        } else if (trim_blanks(line).empty()) {
            // A redirect is no answer: what it leads to is.
            const bool interim = header_status < 200;
            answered = !interim && !redirect_location(header_status, headers);
        } else if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
            headers.back().second += ' ';
            headers.back().second += trim_blanks(line);
        } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
            headers.emplace_back(std::string(trim_blanks(line.substr(0, colon))),
                                 std::string(trim_blanks(line.substr(colon + 1))));
        }
    }

    std::string info_url(CURLINFO info) const {
        char* url = nullptr;
        if (curl_easy_getinfo(handle, info, &url) != CURLE_OK || url == nullptr) return {};
        return url;
    }

    std::string cause(CURLcode code) const {
        return error_buffer[0] != '\0' ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
    }

    // `location`: the Location, as sent, of the redirect that led to the URL;
    // empty for the URL the caller gave.
    RequestError failure(CURLcode code, const std::string& url, const std::string& location) const {
        std::string effective = info_url(CURLINFO_EFFECTIVE_URL);
        if (effective.empty()) effective = url;
        if (code == CURLE_URL_MALFORMAT) {
            return RequestError(location.empty() ? ErrorKind::builder : ErrorKind::redirect, effective, cause(code),
                                location);
        }
        return RequestError(ErrorKind::request, effective, cause(code), location);
    }

    // Sets the method and the body of one hop of the request.
    void set_method(const Hop& hop, const Request& request) {
        CURL* h = handle;
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        body_stream = nullptr;
        if (hop.method == "HEAD") {
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
            return;
        }
        const bool body = hop.with_body && (!request.body.empty() || request.body_stream);
        if (hop.method == "GET" && !body) return;
        if (body && request.body_stream) {
            body_stream = &*request.body_stream;
            curl_easy_setopt(h, CURLOPT_POST, 1L);
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body_stream->size));
            curl_easy_setopt(h, CURLOPT_READFUNCTION, &Impl::on_body_stream_read);
            curl_easy_setopt(h, CURLOPT_READDATA, this);
            curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &Impl::on_body_stream_seek);
            curl_easy_setopt(h, CURLOPT_SEEKDATA, this);
        } else {
            // Never a null pointer: libcurl would read the body from stdin.
            const char* data = body ? request.body.data() : "";
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? request.body.size() : 0));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, data);
        }
        if (hop.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    }

    // Sends one hop to `url` and reads its answer, within `limit` (zero: none).
    CURLcode perform(const std::string& url, const Hop& hop, const Request& request, std::chrono::milliseconds limit) {
        CURL* h = handle;
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        set_method(hop, request);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
        const bool plain_http = url.starts_with("http://");
        curl_easy_setopt(h, CURLOPT_PROXY, plain_http && http_proxy ? http_proxy->c_str() : nullptr);

        response = Response{};
        header_status = 0;
        answered = false;
        too_large = false;
        error_buffer[0] = '\0';
        body_offset = 0;
        body_stream_error.clear();
        const CURLcode code = curl_easy_perform(h);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
        body_stream = nullptr;
        if (!body_stream_error.empty()) {
            // Why the body could not be sent says more than libcurl's "aborted by callback".
            std::snprintf(error_buffer, sizeof error_buffer, "%s", body_stream_error.c_str());
        }
        return code;
    }
};

Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

Result<Client> Client::create(Options options) {
    if (auto init = global_init(); !init) return std::unexpected(std::move(init.error()));
    auto impl = std::make_unique<Impl>();
    impl->handle = curl_easy_init();
    if (impl->handle == nullptr) return fail(curl_easy_strerror(CURLE_FAILED_INIT));

    // The certificates named by SSL_CERT_FILE and SSL_CERT_DIR replace the system's roots.
    const auto cert_file = environment("SSL_CERT_FILE");
    const auto cert_dir = environment("SSL_CERT_DIR");
    if (cert_file && !can_read(*cert_file)) return fail(curl_easy_strerror(CURLE_SSL_CACERT_BADFILE));

    CURL* h = impl->handle;
    CURLcode code = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(h, option, value);
    };
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed by hand (send), so that each one is checked first.
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_ACCEPT_ENCODING, "");
    set(CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    // The headers of a proxy's CONNECT answer are not the answer's.
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_ERRORBUFFER, impl->error_buffer);
    set(CURLOPT_WRITEFUNCTION, &Impl::on_body);
    set(CURLOPT_WRITEDATA, impl.get());
    set(CURLOPT_HEADERFUNCTION, &Impl::on_header);
    set(CURLOPT_HEADERDATA, impl.get());
    if (cert_file || cert_dir) {
        set(CURLOPT_CAINFO, cert_file ? cert_file->c_str() : nullptr);
        set(CURLOPT_CAPATH, cert_dir ? cert_dir->c_str() : nullptr);
    }
    if (code != CURLE_OK) return fail(curl_easy_strerror(code));
    impl->http_proxy = upper_case_http_proxy();
    impl->timeout = options.timeout;
    return Client(std::move(impl));
}

RequestResult<Response> Client::post(std::string url, Headers headers, std::string body) {
    return send(Request{"POST", std::move(url), std::move(headers), std::move(body), std::nullopt});
}

RequestResult<Response> Client::send(const Request& request) {
    auto url = usable_url(request.url);
    if (!url) return std::unexpected(std::move(url.error()));
    const auto builder_error = [&](std::string cause) {
        return std::unexpected(RequestError(ErrorKind::builder, *url, std::move(cause)));
    };
    if (!is_valid_header_name(request.method)) return builder_error("invalid method");

    SlistPtr list;
    const auto add = [&](const std::string& line) {
        curl_slist* head = curl_slist_append(list.get(), line.c_str());
        if (head == nullptr) return false;
        if (!list) list.reset(head);  // the head stays the same once there is one
        return true;
    };
    for (const auto& [name, value] : request.headers) {
        if (!is_valid_header_name(name)) return builder_error("invalid header name");
        if (!is_valid_header_value(value)) return builder_error("invalid header value");
        // "Name;" is libcurl's way to send a header with an empty value.
        std::string line = name;
        line.append(value.empty() ? ";" : ": ").append(value);
        if (!add(line)) return builder_error("out of memory");
    }
    // No waiting for "100 Continue" before a large body, and no form type
    // that the caller did not ask for.
    if (!find_header(request.headers, "Expect") && !add("Expect:")) return builder_error("out of memory");
    if (!find_header(request.headers, "Content-Type") && !add("Content-Type:")) {
        return builder_error("out of memory");
    }

    curl_easy_setopt(impl_->handle, CURLOPT_HTTPHEADER, list.get());
    auto result = follow(request, *url);
    // The list dies with this call: libcurl must not keep pointing at it.
    curl_easy_setopt(impl_->handle, CURLOPT_HTTPHEADER, nullptr);
    return result;
}

// Sends the request and follows its redirects, at most kMaxRedirects of them
// and only within the origin of the first URL: a redirect elsewhere (another
// host or port, or from https to http) would carry the body and the headers,
// secrets among them, to a place the caller never named.
RequestResult<Response> Client::follow(const Request& request, const std::string& first_url) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + impl_->timeout;
    std::string url = first_url;
    // The Location that named `url`, as the peer sent it: a failure that
    // concerns the URL carries it, for callers that look for what the peer
    // may have echoed there before the URL re-encoded it.
    std::string location;
    Hop hop{request.method, true};
    for (int followed = 0;; ++followed) {
        std::chrono::milliseconds limit{0};
        if (impl_->timeout.count() > 0) {
            // One limit for the whole request, redirects included.
            limit = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (limit.count() <= 0) {
                return std::unexpected(RequestError(ErrorKind::request, url, "time limit reached", location));
            }
        }
        const CURLcode code = impl_->perform(url, hop, request, limit);
        Response response = std::exchange(impl_->response, Response{});
        if (code != CURLE_OK && !impl_->answered) return std::unexpected(impl_->failure(code, url, location));
        long status = 0;
        curl_easy_getinfo(impl_->handle, CURLINFO_RESPONSE_CODE, &status);
        response.status = static_cast<int>(status);
        if (code != CURLE_OK) {
            // The answer arrived; its body did not, or not in a readable form.
            ErrorKind kind = code == CURLE_BAD_CONTENT_ENCODING ? ErrorKind::decode : ErrorKind::body;
            if (impl_->too_large) {
                kind = ErrorKind::too_large;
                std::string().swap(response.body);  // give its memory back now
            }
            response.body_error = RequestError(kind, {}, impl_->cause(code));
            return response;
        }
        const auto next = redirect_location(response.status, response.headers);
        if (!next) return response;
        location = std::string(*next);

        auto target = redirect_target(url, location);
        if (!target) return std::unexpected(std::move(target.error()));
        if (!is_allowed_scheme(origin_of(*target).value_or(Origin{}).scheme)) {
            return std::unexpected(RequestError(ErrorKind::redirect, *target, "protocol not allowed", location));
        }
        if (!same_origin(url, *target)) {
            return std::unexpected(
                RequestError(ErrorKind::cross_origin_redirect, *target, "the redirect leaves the origin", location));
        }
        if (followed == kMaxRedirects) {
            return std::unexpected(RequestError(ErrorKind::redirect, *target,
                                                "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed",
                                                location));
        }
        follow_redirect(hop, response.status);
        url = std::move(*target);
    }
}

}  // namespace platform::http
