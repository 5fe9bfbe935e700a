/*
 * Tests the HTTP client against a local service double that records every request it receives and
 * answers from replies set per path. The HttpClient fixture clears network settings from the
 * environment, starts a plain HTTP double, and builds clients with a time limit of 10 s unless
 * given another. HttpsClient replaces that double with an HTTPS one that answers /secure. The
 * tests cover exact delivery of headers and bodies (streamed ones included), status and charset
 * handling, same-origin redirects and the refusal of all others, the body size limit, connection
 * reuse, and proxy and certificate settings. Errors are checked by ErrorKind and by their text,
 * which names the URL involved.
 */
#include "platform/http/client.hpp"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/closed_port.hpp"
#include "support/scoped_env.hpp"
#include "support/service_double.hpp"
#include "support/test_certificates.hpp"

namespace unit_platform_http_client_test {

namespace {

namespace http = platform::http;
using kivi_test::closed_port;
using kivi_test::Reply;
using kivi_test::ServiceDouble;
using namespace std::chrono_literals;

std::string header_or_none(const kivi_test::RecordedRequest& request, std::string_view name) {
    return request.header(name).value_or("<none>");
}

class HttpClient : public ::testing::Test {
protected:
    void SetUp() override {
        // Nothing from the outside may route or trust differently.
        env_.unset_network();
        auto started = ServiceDouble::start();
        ASSERT_TRUE(started) << started.error().outermost();
        server_ = std::move(*started);
    }

    // Only the timeout is passed to create; a failed creation is recorded as a test failure
    // together with its message.
    http::Client client(std::chrono::milliseconds timeout = 10s) {
        auto made = http::Client::create({timeout});
        EXPECT_TRUE(made) << made.error().outermost();
        return std::move(*made);
    }

    // Joins the double's base URL and a path; for example, "/h" gives the double's address
    // followed by /h.
    std::string url(std::string_view path) const { return server_->base_url() + std::string(path); }

    kivi_test::ScopedEnv env_;
    std::unique_ptr<ServiceDouble> server_;
};

TEST_F(HttpClient, PostDeliversHeadersAndBodyExactly) {
    // Large enough that a client might otherwise wait for "100 Continue".
    std::string body = "{\"k\":\"\xE4\xBD\xA0\xE5\xA5\xBD\",\"bytes\":\"\x01\x7F\"}";
    body += std::string(2 * 1024 * 1024, 'x');
    server_->answer("/api/v1/things", Reply::empty(201));

    auto response = client().post(url("/api/v1/things"),
                                  {{"Content-Type", "application/json"}, {"Authorization", "Bearer k\xC3\xA9y"}}, body);

    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->status, 201);
    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& got = requests[0];
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.path, "/api/v1/things");
    EXPECT_EQ(got.body, body);
    EXPECT_EQ(header_or_none(got, "Content-Type"), "application/json");
    EXPECT_EQ(header_or_none(got, "Authorization"), "Bearer k\xC3\xA9y");
    EXPECT_EQ(header_or_none(got, "Accept"), "*/*");
    EXPECT_EQ(header_or_none(got, "User-Agent"), "<none>");
    EXPECT_EQ(header_or_none(got, "Expect"), "<none>");
}

TEST_F(HttpClient, DefaultHeadersGiveWayToTheRequestsOwn) {
    struct Case {
        http::Headers headers;
        std::string accept, user_agent, content_type;
    };
    const std::vector<Case> cases = {
        {{}, "*/*", "<none>", "<none>"},
        {{{"User-Agent", "kivi-cli"}}, "*/*", "kivi-cli", "<none>"},
        {{{"Accept", "application/json"}, {"Content-Type", "text/plain"}}, "application/json", "<none>", "text/plain"},
    };
    auto c = client();
    for (const auto& test : cases) {
        // Clearing before each post leaves requests() holding only this round's request.
        server_->clear_requests();
        ASSERT_TRUE(c.post(url("/h"), test.headers, "x"));
        const auto requests = server_->requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(header_or_none(requests[0], "Accept"), test.accept);
        EXPECT_EQ(header_or_none(requests[0], "User-Agent"), test.user_agent);
        EXPECT_EQ(header_or_none(requests[0], "Content-Type"), test.content_type);
    }
}

TEST_F(HttpClient, EveryStatusIsAnAnswer) {
    struct Case {
        int status;
        std::string text;
    };
    const std::vector<Case> cases = {
        {200, "200 OK"},
        {201, "201 Created"},
        {204, "204 No Content"},
        {400, "400 Bad Request"},
        {401, "401 Unauthorized"},
        {409, "409 Conflict"},
        {500, "500 Internal Server Error"},
        {503, "503 Service Unavailable"},
        {599, "599 <unknown status code>"},
    };
    auto c = client();
    for (const auto& test : cases) {
        // A 204 is answered with no body; every other status carries the same small JSON body.
        server_->answer("/status", Reply::json(test.status, test.status == 204 ? "" : "{\"n\":1}"));
        auto response = c.post(url("/status"), {}, "{}");
        ASSERT_TRUE(response) << test.status << ": " << response.error().text();
        EXPECT_EQ(response->status, test.status);
        EXPECT_EQ(http::status_text(response->status), test.text);
        // post fails for none of these statuses, 4xx and 5xx included; is_success is true only for
        // the rows below 300, and 599 has no reason phrase.
        EXPECT_EQ(http::is_success(response->status), test.status < 300);
        EXPECT_EQ(response->body, test.status == 204 ? "" : "{\"n\":1}");
    }
}

TEST_F(HttpClient, BodyTextFollowsTheCharsetOfContentType) {
    struct Case {
        std::string content_type;
        std::string body;
        std::string text;
    };
    // A charset parameter, quoted or not and with or without a space after the semicolon, changes
    // the resulting text; without one, the bytes pass through unchanged.
    const std::vector<Case> cases = {
        {"text/plain", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"application/json", "{\"a\":\"\xE2\x9C\x85\"}", "{\"a\":\"\xE2\x9C\x85\"}"},
        {"text/plain; charset=utf-8", "bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"text/plain; charset=ISO-8859-1", "\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
        {"text/plain;charset=\"latin1\"", "caf\xE9", "caf\xC3\xA9"},
    };
    auto c = client();
    for (const auto& test : cases) {
        // Status 409 shows that body_text works on error answers as well.
        server_->answer("/text", Reply::text(409, test.body, test.content_type));
        auto response = c.post(url("/text"), {}, "");
        ASSERT_TRUE(response) << response.error().text();
        auto text = http::body_text(*response);
        ASSERT_TRUE(text) << text.error().text();
        EXPECT_EQ(*text, test.text) << test.content_type;
        // The lookup uses lower case while the double sent mixed case, so find_header matches
        // names regardless of case.
        EXPECT_EQ(http::find_header(response->headers, "content-type"), test.content_type);
    }
}

TEST_F(HttpClient, RedirectsAreFollowed) {
    struct Case {
        int status;
        std::string method_after;  // what reaches the target
        std::string body_after;
    };
    const std::vector<Case> cases = {
        {301, "GET", ""}, {302, "GET", ""}, {303, "GET", ""}, {307, "POST", "payload"}, {308, "POST", "payload"},
    };
    server_->answer("/target", Reply::json(200, "{\"done\":true}"));
    auto c = client();
    for (const auto& test : cases) {
        server_->clear_requests();
        server_->answer("/start", Reply::redirect("/target", test.status));
        auto response = c.post(url("/start"), {{"Content-Type", "text/plain"}}, "payload");
        ASSERT_TRUE(response) << response.error().text();
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->body, "{\"done\":true}");
        // The headers returned are those of the final hop, not those of the redirect.
        EXPECT_EQ(http::find_header(response->headers, "Content-Type"), "application/json");
        const auto requests = server_->requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].path, "/target");
        EXPECT_EQ(requests[1].method, test.method_after) << test.status;
        EXPECT_EQ(requests[1].body, test.body_after) << test.status;
    }
}

TEST_F(HttpClient, RedirectsWithinTheOriginAreFollowedWithTheirHeaders) {
    const std::string port = std::to_string(server_->port());
    // Every way of naming the same scheme, host and port.
    const std::vector<std::string> locations = {
        "/target",
        "target",
        url("/target"),
        "HTTP://127.0.0.1:" + port + "/target",
        "//127.0.0.1:" + port + "/target",
        "/tar%67et",  // escapes are kept, not escaped again
    };
    server_->answer("/target", Reply::json(200, "{}"));
    auto c = client();
    for (const std::string& location : locations) {
        server_->clear_requests();
        // Location exactly as written, not completed by the double.
        Reply redirect = Reply::empty(307);
        redirect.headers.emplace_back("Location", location);
        server_->answer("/start", redirect);
        auto response = c.post(url("/start"), {{"Authorization", "Bearer k"}}, "payload");
        ASSERT_TRUE(response) << location << ": " << response.error().text();
        EXPECT_EQ(response->status, 200) << location;
        const auto requests = server_->requests();
        ASSERT_EQ(requests.size(), 2u) << location;
        EXPECT_EQ(requests[1].path, "/target") << location;
        EXPECT_EQ(requests[1].body, "payload") << location;
        // Authorization survives each same-origin hop, and with 307 the body is sent again as
        // well.
        EXPECT_EQ(header_or_none(requests[1], "Authorization"), "Bearer k") << location;
    }
}

TEST_F(HttpClient, RedirectToAnotherOriginIsRefused) {
    auto other = ServiceDouble::start();
    ASSERT_TRUE(other) << other.error().outermost();
    (*other)->answer("/target", Reply::json(200, "{}"));
    server_->answer("/target", Reply::json(200, "{}"));
    const std::string port = std::to_string(server_->port());
    const std::vector<std::string> targets = {
        "http://localhost:" + port + "/target",        // another host, though the same machine
        (*other)->base_url() + "/target",              // another port
        "https://127.0.0.1:" + port + "/target",       // another scheme
        "http://k@localhost:" + port + "/target?a=1",  // as it was written, in the error
    };
    auto c = client();
    for (const std::string& target : targets) {
        // Each target is tried with a status that changes the method and with two that keep it, so
        // the refusal cannot depend on the status.
        for (const int status : {302, 307, 308}) {
            server_->clear_requests();
            server_->answer("/start", Reply::redirect(target, status));
            auto response = c.post(url("/start"), {{"Authorization", "Bearer k"}}, "secret body");
            ASSERT_FALSE(response) << target;
            EXPECT_EQ(response.error().kind(), http::ErrorKind::cross_origin_redirect) << target;
            // The text quotes the Location as it was given, with its user part and query.
            EXPECT_EQ(response.error().text(), "redirect to another origin refused for url (" + target + ")");
            EXPECT_TRUE(response.error().redirected());
            // Only the /start request reached the double; the refused hop sent nothing at all.
            EXPECT_EQ(server_->requests().size(), 1u) << target;
        }
    }
    EXPECT_TRUE((*other)->requests().empty());
    // The client stays usable.
    auto next = c.post(url("/target"), {}, "");
    ASSERT_TRUE(next) << next.error().text();
}

TEST_F(HttpClient, ARefusedRedirectKeepsItsLocationAsSent) {
    // The URL is made of the Location, re-encoded; the Location stays as it came.
    const std::string elsewhere = "http://localhost:" + std::to_string(server_->port()) + "/steal?key=";
    const std::string sent = elsewhere + "sk 1\xC3\xA9";
    server_->answer("/start", Reply::redirect(sent, 307));
    auto response = client().post(url("/start"), {}, "");
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind(), http::ErrorKind::cross_origin_redirect);
    // The URL keeps host and path but re-encodes the query: the space becomes + and the non-ASCII
    // bytes become lower-case percent escapes, while location() keeps the raw header.
    EXPECT_EQ(response.error().url(), elsewhere + "sk+1%c3%a9");
    EXPECT_EQ(response.error().location(), sent);
    EXPECT_TRUE(response.error().redirected());
}

TEST_F(HttpClient, TheTimeLimitCoversEveryHop) {
    // Each hop alone is well within the limit; together they are not.
    Reply first = Reply::redirect("/second", 307);
    first.delay = 600ms;
    Reply second = Reply::json(200, "{}");
    second.delay = 600ms;
    server_->answer("/first", first);
    server_->answer("/second", second);
    // The 900 ms limit covers the whole call: the first hop's 600 ms leaves 300 ms, which the
    // second hop's 600 ms delay exceeds (600 + 600 = 1200 > 900).
    auto response = client(900ms).post(url("/first"), {}, "");
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind(), http::ErrorKind::request);
    EXPECT_EQ(response.error().text(), "error sending request for url (" + url("/second") + ")");
    // The error names the hop during which time ran out, not the first URL.
    EXPECT_EQ(response.error().location(), url("/second"));
}

// A body stream over a string, handing out at most `piece` bytes per read.
http::BodyStream stream_of(const std::string& body, std::size_t piece = 1000) {
    // The lambda keeps a reference to body, so the string must outlive the stream; each read
    // copies from offset the smallest of the space given, piece, and what is left.
    return http::BodyStream{body.size(), [&body, piece](std::uint64_t offset, std::span<char> out) {
                                // For example, with a 300 KB body and piece 1000, each read
                                // returns at most 1000 bytes, and the last read returns only the
                                // remainder.
                                const std::size_t count = std::min({out.size(), piece, body.size() - offset});
                                std::copy_n(body.data() + offset, count, out.data());
                                return platform::Result<std::size_t>(count);
                            }};
}

TEST_F(HttpClient, AStreamedBodyArrivesAsTheStringBodyWould) {
    std::string body = "[{\"k\":\"\xE4\xBD\xA0\"}";
    body += std::string(300 * 1024, 'x');
    server_->answer("/api/v1/things", Reply::empty(201));
    auto c = client();
    // body stays empty, so the stream is the only source of the bytes.
    http::Request request{.method = "POST",
                          .url = url("/api/v1/things"),
                          .headers = {{"Content-Type", "application/json"}},
                          .body = {},
                          .body_stream = stream_of(body)};
    auto streamed = c.send(request);
    ASSERT_TRUE(streamed) << streamed.error().text();
    auto whole = c.post(url("/api/v1/things"), {{"Content-Type", "application/json"}}, body);
    ASSERT_TRUE(whole) << whole.error().text();

    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(streamed->status, 201);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, body);
    // The streamed request's headers equal those of the same body sent as a string, so the
    // stream's size yields a Content-Length and no chunked encoding is used.
    EXPECT_EQ(requests[0].headers, requests[1].headers);
    EXPECT_EQ(header_or_none(requests[0], "Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(header_or_none(requests[0], "Transfer-Encoding"), "<none>");
}

TEST_F(HttpClient, ARedirectSendsAStreamedBodyAgainFromTheStart) {
    // The body takes about a hundred 1000-byte reads, so sending it again must restart from offset
    // 0 rather than carry on where the first hop stopped.
    const std::string body = "payload " + std::string(100 * 1024, 'p');
    server_->answer("/target", Reply::json(200, "{}"));
    server_->answer("/start", Reply::redirect("/target", 307));
    http::Request request{
        .method = "POST", .url = url("/start"), .headers = {}, .body = {}, .body_stream = stream_of(body)};
    auto response = client().send(request);
    ASSERT_TRUE(response) << response.error().text();
    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/target");
    // The target gets the whole body, so the stream was read again from its start for the second
    // hop.
    EXPECT_EQ(requests[1].body, body);
}

TEST_F(HttpClient, AStreamedBodyThatCannotBeReadEndsTheRequest) {
    server_->answer("/x", Reply::empty(200));
    http::Request request{
        .method = "POST",
        .url = url("/x"),
        .headers = {},
        .body = {},
        .body_stream = http::BodyStream{10, [](std::uint64_t, std::span<char>) -> platform::Result<std::size_t> {
                                            return platform::fail("Input/output error (os error 5)");
                                        }}};
    auto c = client();
    auto response = c.send(request);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind(), http::ErrorKind::request);
    // The stream's own error text comes back as the cause, under the request kind.
    EXPECT_EQ(response.error().cause(), "Input/output error (os error 5)");
    // The client is fit for the next request.
    EXPECT_TRUE(c.post(url("/x"), {}, "next"));
}

TEST_F(HttpClient, TenRedirectsAreFollowedAndTheEleventhIsNot) {
    // /hop/N redirects to /hop/N+1; the answer waits at the end of the chain.
    for (int i = 0; i < 11; ++i) {
        server_->answer("/hop/" + std::to_string(i), Reply::redirect("/hop/" + std::to_string(i + 1)));
    }
    server_->answer("/hop/11", Reply::json(200, "{}"));
    auto c = client();

    // Starting at /hop/1 takes ten redirects to reach /hop/11, which answers 200.
    auto ten = c.post(url("/hop/1"), {}, "");
    ASSERT_TRUE(ten) << ten.error().text();
    EXPECT_EQ(ten->status, 200);

    // Starting at /hop/0 needs eleven redirects; the error names /hop/11, the URL of the eleventh
    // hop.
    auto eleven = c.post(url("/hop/0"), {}, "");
    ASSERT_FALSE(eleven);
    EXPECT_EQ(eleven.error().kind(), http::ErrorKind::redirect);
    EXPECT_EQ(eleven.error().text(), "error following redirect for url (" + url("/hop/11") + ")");
}

TEST_F(HttpClient, RedirectToAnotherProtocolIsRefused) {
    // The redirect points to an ftp URL; the client does not follow it and names that URL in the
    // error.
    server_->answer("/away", Reply::redirect("ftp://127.0.0.1/file"));
    auto response = client().post(url("/away"), {}, "");
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().text(), "error following redirect for url (ftp://127.0.0.1/file)");
}

TEST_F(HttpClient, GzipAnswerIsDecoded) {
    Reply reply = Reply::json(200, "{\"results\":[" + std::string(5000, ' ') + "]}");
    reply.gzip = true;
    server_->answer("/zip", reply);
    auto response = client().post(url("/zip"), {}, "");
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->body, reply.body);
    EXPECT_EQ(http::find_header(response->headers, "Content-Encoding"), "gzip");
    // The client advertised gzip in Accept-Encoding, and the body comes back decoded while the
    // Content-Encoding header is kept.
    EXPECT_NE(server_->requests().at(0).header("Accept-Encoding").value_or("").find("gzip"), std::string::npos);
}

TEST_F(HttpClient, UndecodableBodyIsABodyErrorWithTheStatusKept) {
    Reply reply = Reply::json(200, "this is not gzip at all");
    // The header claims gzip over plain text, so decoding this body must fail.
    reply.headers.emplace_back("Content-Encoding", "gzip");
    server_->answer("/broken", reply);
    auto response = client().post(url("/broken"), {}, "");
    // post still succeeds; the decode error appears only when the body is asked for, and the
    // status remains available.
    ASSERT_TRUE(response) << response.error().text();
    EXPECT_EQ(response->status, 200);
    auto body = http::body_bytes(*response);
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().text(), "error decoding response body");
    auto text = http::body_text(*response);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind(), http::ErrorKind::decode);
}

// Peak resident memory of this process so far, in bytes.
std::uint64_t peak_memory() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux, ru_maxrss is in kilobytes, hence the factor of 1024.
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

TEST_F(HttpClient, BodyUpToTheLimitIsRead) {
    Reply reply = Reply::text(200, "", "text/plain");
    // Exactly kMaxBodyBytes of filler must be accepted, so the limit includes its own value.
    reply.filler_bytes = http::kMaxBodyBytes;
    server_->answer("/full", reply);
    auto response = client().post(url("/full"), {}, "");
    ASSERT_TRUE(response) << response.error().text();
    ASSERT_TRUE(http::body_bytes(*response)) << http::body_bytes(*response).error().text();
    EXPECT_EQ(response->body.size(), http::kMaxBodyBytes);
}

TEST_F(HttpClient, BodiesPastTheLimitAreRefusedWithoutHoldingThem) {
    struct Case {
        const char* name;
        Reply reply;
    };
    Reply huge = Reply::text(401, "", "text/plain");
    // 1 << 30 bytes is 1 GiB of filler.
    huge.filler_bytes = std::uint64_t{1} << 30;
    Reply one_over = Reply::text(200, "", "application/json");
    one_over.filler_bytes = http::kMaxBodyBytes + 1;
    const std::vector<Case> cases = {
        {"1 GiB", huge},
        {"gzip bomb of 1 GiB", Reply::gzip_bomb(200, std::uint64_t{1} << 30)},
        {"one byte over", one_over},
    };
    // Reading any of them whole would take a gigabyte at least.
    const std::uint64_t allowed_growth = std::uint64_t{512} << 20;
    auto c = client();
    for (const auto& test : cases) {
        server_->answer("/big", test.reply);
        // Peak memory is a high-water mark, so any rise past it during the call shows that the
        // body was held in memory.
        const std::uint64_t before = peak_memory();
        auto response = c.post(url("/big"), {}, "");
        // post succeeds even for these oversized bodies; the size error comes only from body_text.
        ASSERT_TRUE(response) << test.name << ": " << response.error().text();
        EXPECT_EQ(response->status, test.reply.status) << test.name;
        auto body = http::body_text(*response);
        ASSERT_FALSE(body) << test.name;
        EXPECT_EQ(body.error().kind(), http::ErrorKind::too_large) << test.name;
        EXPECT_EQ(body.error().text(), "response body larger than 64 MiB") << test.name;
        // The 512 MiB of allowed growth is half of either 1 GiB body, so holding one of them whole
        // would fail here.
        EXPECT_LT(peak_memory() - before, allowed_growth) << test.name;
    }
    // The client stays usable.
    server_->answer("/small", Reply::json(200, "{}"));
    auto next = c.post(url("/small"), {}, "");
    ASSERT_TRUE(next) << next.error().text();
    EXPECT_EQ(next->body, "{}");
}

TEST_F(HttpClient, UnusableUrlsAreBuilderErrors) {
    struct Case {
        std::string url;
        std::string text;
    };
    // Rows without a usable URL (an empty string, no scheme, no host, a port above 65535) give a
    // bare "builder error"; parseable URLs with another scheme are named in the text.
    const std::vector<Case> cases = {
        {"", "builder error"},
        {"127.0.0.1/api/v1", "builder error"},
        {"http://", "builder error"},
        {"http://127.0.0.1:99999/x", "builder error"},
        {"ftp://127.0.0.1/x", "builder error for url (ftp://127.0.0.1/x)"},
        {"file:///etc/passwd", "builder error for url (file:///etc/passwd)"},
    };
    auto c = client();
    for (const auto& test : cases) {
        auto response = c.post(test.url, {}, "{}");
        ASSERT_FALSE(response) << test.url;
        EXPECT_EQ(response.error().kind(), http::ErrorKind::builder);
        EXPECT_EQ(response.error().text(), test.text) << test.url;
    }
    // None of the rows sent anything to the double.
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(HttpClient, BadHeaderIsRefusedBeforeAnyTraffic) {
    // Values with line breaks, a name containing a space, and an empty name must all be refused
    // before anything is sent.
    const std::vector<http::Headers> cases = {
        {{"Authorization", "Bearer a\nInjected: yes"}},
        {{"Authorization", "Bearer a\r"}},
        {{"Bad Name", "x"}},
        {{"", "x"}},
    };
    auto c = client();
    for (const auto& headers : cases) {
        auto response = c.post(url("/h"), headers, "");
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().text(), "builder error for url (" + url("/h") + ")");
    }
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(HttpClient, UnreachableServerIsASendError) {
    // The connection to closed_port must fail, and the error keeps a non-empty cause next to its
    // text.
    const std::string target = "http://127.0.0.1:" + std::to_string(closed_port()) + "/api/v1/api_keys/validate";
    auto response = client().post(target, {}, "{}");
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind(), http::ErrorKind::request);
    EXPECT_EQ(response.error().text(), "error sending request for url (" + target + ")");
    EXPECT_FALSE(response.error().cause().empty());
}

TEST_F(HttpClient, TimeLimitEndsARequestWithoutAnswer) {
    Reply slow = Reply::json(200, "{}");
    slow.delay = 20s;  // cut short when the double stops
    server_->answer("/slow", slow);
    server_->answer("/fast", Reply::json(200, "{}"));
    auto c = client(300ms);

    const auto start = std::chrono::steady_clock::now();
    auto response = c.post(url("/slow"), {}, "");
    const auto waited = std::chrono::steady_clock::now() - start;

    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().text(), "error sending request for url (" + url("/slow") + ")");
    // Finishing well under 10 s shows that the 300 ms limit ended the call, not the 20 s delay.
    EXPECT_LT(waited, 10s);
    // The client stays usable after a failure.
    auto next = c.post(url("/fast"), {}, "");
    ASSERT_TRUE(next) << next.error().text();
    EXPECT_EQ(next->status, 200);
}

TEST_F(HttpClient, ConnectionIsKeptBetweenRequests) {
    server_->answer("/k", Reply::json(200, "{}"));
    auto c = client();
    ASSERT_TRUE(c.post(url("/k"), {}, "1"));
    ASSERT_TRUE(c.post(url("/k"), {}, "2"));
    const auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 2u);
    // The same client port on both requests shows that one connection served both.
    EXPECT_EQ(requests[0].client_port, requests[1].client_port);
}

TEST_F(HttpClient, UpperCaseHttpProxyIsHonouredOutsideCgi) {
    struct Case {
        bool cgi;
        bool proxied;
    };
    // Outside CGI, the upper-case HTTP_PROXY routes the request to the double; with REQUEST_METHOD
    // set, as under CGI, it is ignored, and the direct request to the closed port fails.
    const std::vector<Case> cases = {{false, true}, {true, false}};
    const std::string target = "http://127.0.0.1:" + std::to_string(closed_port()) + "/via";
    for (const auto& test : cases) {
        server_->clear_requests();
        kivi_test::ScopedEnv env;
        env.set("HTTP_PROXY", server_->base_url());
        if (test.cgi) env.set("REQUEST_METHOD", "POST");
        auto response = client().post(target, {}, "{}");
        ASSERT_EQ(response.has_value(), test.proxied) << "cgi " << test.cgi;
        if (!test.proxied) continue;
        EXPECT_EQ(response->status, 404);  // the proxy (the double) has no script for it
        const auto requests = server_->requests();
        ASSERT_EQ(requests.size(), 1u);
        // The proxy receives the absolute URL as the request target.
        EXPECT_EQ(requests[0].target, target);
    }
}

class HttpsClient : public HttpClient {
protected:
    void SetUp() override {
        // Runs the base SetUp first so the environment is cleared, then replaces the plain double
        // with an HTTPS one.
        HttpClient::SetUp();
        auto started = ServiceDouble::start({.scheme = ServiceDouble::Scheme::https});
        ASSERT_TRUE(started) << started.error().outermost();
        server_ = std::move(*started);
        server_->answer("/secure", Reply::json(200, "{\"valid\":true}"));
    }
};

TEST_F(HttpsClient, TrustsTheCertificateFileOfSslCertFile) {
    // SSL_CERT_FILE points at the test CA file, so the double's certificate is trusted.
    env_.set("SSL_CERT_FILE", kivi_test::test_certificates()->ca_file.string());
    auto response = client().post(url("/secure"), {{"Content-Type", "application/json"}}, "{}");
    ASSERT_TRUE(response) << response.error().text() << ": " << response.error().cause();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "{\"valid\":true}");
}

TEST_F(HttpsClient, RedirectsStayWithinHttps) {
    env_.set("SSL_CERT_FILE", kivi_test::test_certificates()->ca_file.string());
    auto plain = ServiceDouble::start();
    ASSERT_TRUE(plain) << plain.error().outermost();
    (*plain)->answer("/target", Reply::json(200, "{}"));
    server_->answer("/target", Reply::json(200, "{\"here\":true}"));
    auto c = client();

    server_->answer("/start", Reply::redirect("/target", 308));
    auto same = c.post(url("/start"), {{"Authorization", "Bearer k"}}, "{}");
    ASSERT_TRUE(same) << same.error().text();
    EXPECT_EQ(same->body, "{\"here\":true}");

    // A redirect to plain HTTP on another port is another origin, and it is refused before the
    // plain double receives anything.
    const std::string downgrade = (*plain)->base_url() + "/target";
    server_->answer("/start", Reply::redirect(downgrade, 308));
    auto refused = c.post(url("/start"), {{"Authorization", "Bearer k"}}, "{}");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "redirect to another origin refused for url (" + downgrade + ")");
    EXPECT_TRUE((*plain)->requests().empty());
}

TEST_F(HttpsClient, UnknownAuthorityIsASendError) {
    // Without SSL_CERT_FILE the test CA is unknown, so the request fails and the double records
    // nothing.
    auto response = client().post(url("/secure"), {}, "{}");
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind(), http::ErrorKind::request);
    EXPECT_EQ(response.error().text(), "error sending request for url (" + url("/secure") + ")");
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(HttpsClient, UnreadableCertificateFileFailsTheClient) {
    // An unreadable certificate file makes create itself fail, before any request is made.
    env_.set("SSL_CERT_FILE", "/nonexistent/kivi/ca.pem");
    auto made = http::Client::create({10s});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().outermost(), "Problem with the SSL CA cert (path? access rights?)");
}

}  // namespace

}  // namespace unit_platform_http_client_test
