#include "support/service_double.hpp"

#include <httplib.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <variant>

#include "support/test_certificates.hpp"

namespace kivi_test {
namespace {

// Only A-Z are lowered, and every other byte passes through unchanged, so header names compare
// without case and without regard to locale.
char lower(char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; }

bool same_name(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

// The first match wins: for a repeated header only its first value is returned, and nullopt when
// the header is absent.
std::optional<std::string> find(const HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) return value;
    }
    return std::nullopt;
}

std::string gzip(const std::string& data) {
    z_stream stream{};
    // 16 + 15 window bits: a gzip wrapper rather than a zlib one.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // Sized from deflateBound with bytes to spare so that one Z_FINISH call can finish the stream;
    // when it cannot, the code is not Z_STREAM_END and an empty string is returned, as it also is
    // when setup fails.
    std::string out(deflateBound(&stream, data.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int code = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return code == Z_STREAM_END ? out : std::string();
}

// Raw deflate data that inflates to `megabytes` MiB of zero bytes. After a
// full flush the compressor starts afresh on a byte boundary, so the data for
// one megabyte can be repeated as often as needed.
std::string deflated_zeros(std::uint64_t megabytes) {
    z_stream stream{};
    // Negative window bits give raw deflate with no wrapper, because gzip_bomb writes its own gzip
    // header and trailer around the repeated pieces.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    const std::string zeros(1 << 20, '\0');
    std::string piece(deflateBound(&stream, zeros.size()) + 64, '\0');
    std::string end(64, '\0');
    const auto run = [&](const std::string& in, std::string& out, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        stream.avail_in = static_cast<uInt>(in.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, flush);
        // Trims the output to what deflate produced; piece was sized from deflateBound, so one
        // call takes the whole megabyte.
        out.resize(out.size() - stream.avail_out);
    };
    run(zeros, piece, Z_FULL_FLUSH);
    // Finishing with no input yields only the closing block, which is appended once after all the
    // repeated pieces to end the stream.
    run({}, end, Z_FINISH);
    deflateEnd(&stream);
    std::string out;
    out.reserve(piece.size() * megabytes + end.size());
    for (std::uint64_t i = 0; i < megabytes; ++i) out += piece;
    return out + end;
}

// Shuts this server's connection to the client's port: the server library
// does not hand its socket to the handler, so it is found among the
// process's descriptors by its two ends.
void shut_connection(int server_port, int client_port) {
    std::error_code ec;
    // Each entry name under /proc/self/fd is a descriptor number; a directory that cannot be read
    // sets ec, and the loop then does nothing.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in local{};
        sockaddr_in peer{};
        socklen_t local_size = sizeof local;
        socklen_t peer_size = sizeof peer;
        // Descriptors that are not connected IPv4 sockets fail one of these checks and are
        // skipped, as is the listening socket, which has no peer.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 || local.sin_family != AF_INET ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) {
            continue;
        }
        // Only the descriptor whose ports match both ends is shut, in both directions, so the
        // client sees the connection drop; the descriptor itself is not closed.
        if (ntohs(local.sin_port) == server_port && ntohs(peer.sin_port) == client_port) ::shutdown(fd, SHUT_RDWR);
    }
}

// Writes the low 32 bits least significant byte first, the way the gzip trailer stores them; for
// example, 0x01020304 becomes the bytes 04 03 02 01.
void append_le32(std::string& out, uLong value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const { return find(headers, name); }

Reply Reply::empty(int status) {
    Reply reply;
    reply.status = status;
    return reply;
}

Reply Reply::json(int status, std::string body) { return text(status, std::move(body), "application/json"); }

Reply Reply::text(int status, std::string body, std::string content_type) {
    Reply reply = empty(status);
    reply.headers.emplace_back("Content-Type", std::move(content_type));
    reply.body = std::move(body);
    return reply;
}

Reply Reply::no_answer() {
    Reply reply;
    reply.hang_up = true;
    return reply;
}

Reply Reply::redirect(std::string to, int status) {
    Reply reply = empty(status);
    reply.redirect_to = std::move(to);
    return reply;
}

Reply Reply::gzip_bomb(int status, std::uint64_t inflated_bytes) {
    // Rounds up to whole MiB: 1 or 1048576 bytes give 1, and 1048577 bytes give 2, so the body may
    // inflate to more than was asked.
    const std::uint64_t megabytes = (inflated_bytes + (1 << 20) - 1) >> 20;
    // The gzip wrapper around the deflate data: header, then CRC-32 and size.
    std::string body("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    body += deflated_zeros(megabytes);
    const std::string zeros(1 << 20, '\0');
    // The CRC of the whole is built by combining the CRC of one zero MiB once for each megabyte,
    // so the full zero data is never built or scanned.
    const uLong piece_crc = crc32(0L, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::uint64_t i = 0; i < megabytes; ++i) crc = crc32_combine(crc, piece_crc, zeros.size());
    append_le32(body, crc);
    // The size field holds the inflated size modulo 2^32; for 4096 MiB it is 0.
    append_le32(body, static_cast<uLong>((megabytes << 20) & 0xFFFFFFFF));
    // reply.gzip stays false because the body is already compressed; the header added below only
    // announces that.
    Reply reply = text(status, std::move(body), "application/json");
    reply.headers.emplace_back("Content-Encoding", "gzip");
    return reply;
}

Reply Reply::echo(const RecordedRequest& request, Echo shape, int status) {
    // The raw shape rebuilds the request as text: a request line with the method and target, one
    // line per header, a blank line, then the body.
    std::string raw = request.method + " " + request.target + "\r\n";
    nlohmann::ordered_json headers = nlohmann::ordered_json::object();
    for (const auto& [name, value] : request.headers) {
        // The server library's notes on the connection were not sent.
        if (name.starts_with("LOCAL_") || name.starts_with("REMOTE_")) continue;
        raw += name + ": " + value + "\r\n";
        headers[name] = value;
    }
    raw += "\r\n" + request.body;
    if (shape == Echo::raw) return text(status, std::move(raw), "text/plain; charset=utf-8");

    nlohmann::ordered_json answer;
    if (shape == Echo::json_string) {
        answer["error"] = raw;
    } else {
        // Parses without throwing; a body that is not JSON is echoed as a string instead.
        auto body = nlohmann::ordered_json::parse(request.body, nullptr, false);
        if (body.is_discarded()) body = request.body;
        // The validation shape is a two-item detail list: one item carries the body as its input,
        // the other the headers.
        answer["detail"] = nlohmann::ordered_json::array({{{"type", "invalid"},
                                                           {"loc", nlohmann::ordered_json::array({"body"})},
                                                           {"msg", "invalid"},
                                                           {"input", body}},
                                                          {{"type", "invalid"},
                                                           {"loc", nlohmann::ordered_json::array({"header"})},
                                                           {"msg", "invalid"},
                                                           {"input", headers}}});
    }
    // As many services write JSON: everything beyond ASCII as \u escapes.
    return json(status, answer.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace));
}

// Lets GoogleTest print an Echo value by its name in test names and failure messages.
void PrintTo(Reply::Echo shape, std::ostream* os) {
    switch (shape) {
        case Reply::Echo::raw: *os << "raw"; return;
        case Reply::Echo::json_string: *os << "json_string"; return;
        case Reply::Echo::validation: *os << "validation"; return;
    }
}

// Holds the server and all that serve needs; record, port and base_url are set before the thread
// starts, and the fields from mutex on are shared with request threads and used only under the
// lock.
struct ServiceDouble::Impl {
    struct Script {
        Handler handler;
        // When true, the body is only counted into body_size and not kept.
        bool count_body = false;
    };

    std::unique_ptr<httplib::Server> server;
    std::string base_url;
    int port = 0;
    bool record = true;
    std::thread thread;

    mutable std::mutex mutex;
    std::condition_variable stopping_changed;
    bool stopping = false;
    std::map<std::string, Script, std::less<>> scripts;
    std::vector<RecordedRequest> requests;
    Log log;

    // Reads the body as the path's script wants it: kept whole, or only
    // counted. False when the body did not arrive whole.
    static bool read_body(const httplib::Request& req, const httplib::ContentReader& content, bool count_only,
                          RecordedRequest& recorded) {
        if (count_only) {
            return content([&](const char*, size_t length) {
                recorded.body_size += length;
                return true;
            });
        }
        // Grown once to the announced size rather than doubling its way there.
        const std::string announced = req.get_header_value("Content-Length");
        if (!announced.empty()) {
            // Caps the reservation at 1 GiB so that a huge Content-Length cannot force a vast
            // allocation; strtoull gives 0 for a value that is not a number, which reserves
            // nothing.
            constexpr unsigned long long max_reserve = 1ull << 30;
            const unsigned long long size = std::strtoull(announced.c_str(), nullptr, 10);
            recorded.body.reserve(static_cast<size_t>(std::min(size, max_reserve)));
        }
        const bool whole = content([&](const char* data, size_t length) {
            recorded.body.append(data, length);
            return true;
        });
        recorded.body_size = recorded.body.size();
        return whole;
    }

    // `content` reads the body of a request that has one; without it the body is req.body.
    void serve(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* content) {
        RecordedRequest recorded{req.method, req.path, req.target, {}, {}, req.remote_port, 0};
        // Copies the headers in the server's order, including its LOCAL_ and REMOTE_ notes, which
        // echo filters out.
        for (const auto& [name, value] : req.headers) recorded.headers.emplace_back(name, value);

        Script script;
        {
            std::lock_guard lock(mutex);
            // The script is copied under the lock so that its handler runs without holding it; a
            // path with no script leaves the handler empty, and the request is answered with 404
            // below.
            if (auto it = scripts.find(req.path); it != scripts.end()) script = it->second;
        }
        if (content != nullptr) {
            // A request cut short is neither recorded nor answered, as the server drops it.
            if (!read_body(req, *content, script.count_body, recorded)) {
                res.status = 400;
                return;
            }
        } else {
            recorded.body = req.body;
            recorded.body_size = recorded.body.size();
        }
        // record does not change after start, so it is read without the lock.
        if (record) {
            std::lock_guard lock(mutex);
            requests.push_back(recorded);
        }
        Reply reply = script.handler ? script.handler(recorded) : Reply::empty(404);
        if (reply.hang_up) {
            // Nothing is written to res; with the socket shut, the client sees the connection
            // close without a response.
            shut_connection(port, req.remote_port);
            return;
        }

        if (reply.delay.count() > 0) {
            std::unique_lock lock(mutex);
            // Waits the whole delay unless the destructor sets stopping, which cuts the wait short
            // so that shutdown is not held up.
            stopping_changed.wait_for(lock, reply.delay, [&] { return stopping; });
        }
        res.status = reply.status;
        // The body is shared so that the provider lambda, which runs after serve returns, keeps it
        // alive; the gzip step happens here, after the delay.
        auto body = std::make_shared<const std::string>(reply.gzip ? gzip(reply.body) : reply.body);
        const std::uint64_t filler = reply.filler_bytes;
        if (!body->empty() || filler > 0) {
            // A body of known length from a provider goes out exactly as it is;
            // one set as res.body would be compressed again whenever the client
            // accepts some encoding.
            res.set_content_provider(
                body->size() + filler, "", [body](size_t offset, size_t length, httplib::DataSink& sink) {
                    static const std::string kFiller(64 * 1024, 'x');
                    // Offsets inside the body get body bytes, clipped at its end; past the end, up
                    // to 64 KiB of 'x' filler goes out per call until the announced length is
                    // reached. For example, with a 10-byte body and 100000 filler bytes, the call
                    // at offset 0 sends 10 bytes and later calls send filler.
                    if (offset < body->size())
                        return sink.write(body->data() + offset, std::min(length, body->size() - offset));
                    return sink.write(kFiller.data(), std::min(length, kFiller.size()));
                });
            res.headers.erase("Content-Type");  // only what the script says
        }
        for (const auto& [name, value] : reply.headers) res.set_header(name, value);
        if (reply.gzip) res.set_header("Content-Encoding", "gzip");
        if (!reply.redirect_to.empty()) {
            const std::string& to = reply.redirect_to;
            res.set_header("Location", to.starts_with("/") ? base_url + to : to);
        }

        // The log callback is copied under the lock and called after it is released, so the
        // callback may itself call set_log or requests without a deadlock.
        Log current;
        {
            std::lock_guard lock(mutex);
            current = log;
        }
        if (current) current(recorded, reply);
    }
};

ServiceDouble::ServiceDouble(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

platform::Result<std::unique_ptr<ServiceDouble>> ServiceDouble::start(Options options) {
    auto impl = std::make_unique<Impl>();
    impl->record = options.record;
    std::string scheme = "http";
    // HTTPS needs the shared test certificates, and their error is returned unchanged.
    if (options.scheme == Scheme::https) {
        const auto& certificates = test_certificates();
        if (!certificates) return std::unexpected(certificates.error());
        impl->server =
            std::make_unique<httplib::SSLServer>(certificates->cert_file.c_str(), certificates->key_file.c_str());
        scheme = "https";
    } else {
        impl->server = std::make_unique<httplib::Server>();
    }
    httplib::Server& server = *impl->server;
    if (!server.is_valid()) return platform::fail("the service double cannot set up its server");

    // Short keep-alive so that stopping does not wait long on idle connections.
    server.set_keep_alive_timeout(1);
    // The handlers capture the raw Impl pointer; the Impl then moves into the ServiceDouble, whose
    // destructor stops the server and joins its thread before the Impl is freed.
    Impl* raw = impl.get();
    const auto handler = [raw](const httplib::Request& req, httplib::Response& res) { raw->serve(req, res, nullptr); };
    // Requests with a body reach these instead: the body is read as the path's script wants it.
    const auto with_body = [raw](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& content) { raw->serve(req, res, &content); };
    const std::string any = ".*";
    server.Get(any, handler)
        .Post(any, handler)
        .Put(any, handler)
        .Patch(any, handler)
        .Delete(any, handler)
        .Options(any, handler);
    server.Post(any, with_body).Put(any, with_body).Patch(any, with_body).Delete(any, with_body);

    // Port 0 asks for any free port; a fixed port that cannot be bound becomes -1 and fails below.
    const int port = options.port == 0 ? server.bind_to_any_port("127.0.0.1")
                                       : (server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
    if (port <= 0) {
        return platform::fail("the service double cannot listen on 127.0.0.1:" + std::to_string(options.port));
    }
    impl->port = port;
    impl->base_url = scheme + "://127.0.0.1:" + std::to_string(port);
    // The socket is listening already; connections wait in its backlog until this thread accepts them.
    impl->thread = std::thread([raw] { raw->server->listen_after_bind(); });
    // stop() does nothing until the server runs: wait for it, so the destructor cannot miss it.
    for (int i = 0; i < 5000 && !server.is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::unique_ptr<ServiceDouble>(new ServiceDouble(std::move(impl)));
}

// Order matters: setting stopping wakes delayed replies first, so that stop() and join do not wait
// out those delays.
ServiceDouble::~ServiceDouble() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->stopping_changed.notify_all();
    impl_->server->stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string ServiceDouble::base_url() const { return impl_->base_url; }
int ServiceDouble::port() const { return impl_->port; }

void ServiceDouble::answer(std::string path, Reply reply) {
    // A fixed reply becomes a handler that returns a copy of it for every request.
    answer(std::move(path), Handler([reply = std::move(reply)](const RecordedRequest&) { return reply; }));
}

void ServiceDouble::answer(std::string path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    // insert_or_assign means that answering a path again replaces its script.
    impl_->scripts.insert_or_assign(std::move(path), Impl::Script{std::move(handler), false});
}

void ServiceDouble::answer_counting_body(std::string path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->scripts.insert_or_assign(std::move(path), Impl::Script{std::move(handler), true});
}

void ServiceDouble::set_log(Log log) {
    std::lock_guard lock(impl_->mutex);
    impl_->log = std::move(log);
}

std::vector<RecordedRequest> ServiceDouble::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

void ServiceDouble::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

}  // namespace kivi_test
