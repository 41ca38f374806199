#include "Server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <deque>
#include <optional>
#include <string_view>

#include <kova/KovaEngine.h>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "Assets.h"
#include "Text.h"

namespace web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;

namespace {

constexpr std::size_t kHeaderLimit = std::size_t{8} * 1024;
constexpr std::size_t kBodyLimit = std::size_t{4} * 1024;
constexpr std::size_t kFrameLimit = std::size_t{4} * 1024;  // a line is 255 bytes; a message is far smaller than this
constexpr std::size_t kMostQueuedMessages = 256;
constexpr auto kRequestTimeout = std::chrono::seconds(30);

// No inline script anywhere; the manual keeps its own inline style.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
constexpr const char* kManualPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

void StrictHeaders(http::fields& fields, const char* policy = kPagePolicy) {
    fields.set(http::field::server, "sundertalk-web");
    fields.set("Content-Security-Policy", policy);
    fields.set("X-Content-Type-Options", "nosniff");
    fields.set("X-Frame-Options", "DENY");
    fields.set("Referrer-Policy", "no-referrer");
}

Response Plain(http::status status, unsigned version, std::string_view text) {
    Response response{status, version};
    StrictHeaders(response.base());
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.set(http::field::cache_control, "no-store");
    response.body() = std::string(text) + "\n";
    response.prepare_payload();
    return response;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A WebSocket may only be opened by a page this server served.
bool OriginMatches(const Request& request) {
    const auto origin = request.find(http::field::origin);
    const auto host = request.find(http::field::host);
    if (origin == request.end() || host == request.end() || host->value().empty()) return false;
    const std::string_view value(origin->value().data(), origin->value().size());
    const std::string_view served(host->value().data(), host->value().size());
    for (const std::string_view scheme : {"http://", "https://"})
        if (value.size() == scheme.size() + served.size() && SameText(value.substr(0, scheme.size()), scheme) &&
            SameText(value.substr(scheme.size()), served))
            return true;
    return false;
}

std::string_view QueryValue(std::string_view target, std::string_view key) {
    const auto mark = target.find('?');
    if (mark == std::string_view::npos) return {};
    std::string_view query = target.substr(mark + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto equals = pair.find('=');
        if (pair.substr(0, equals) == key) return equals == std::string_view::npos ? "" : pair.substr(equals + 1);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

std::string_view PathOf(std::string_view target) { return target.substr(0, target.find('?')); }

bool IsParseError(const beast::error_code& error) {
    return error.category() == http::make_error_code(http::error::bad_target).category() &&
           error != http::error::end_of_stream && error != http::error::partial_message;
}

// One page's WebSocket: reads its messages for its conversation, and writes
// what the conversation sends, one write at a time, in order.
class WsSession final : public Peer, public std::enable_shared_from_this<WsSession> {
public:
    WsSession(beast::tcp_stream&& stream, Hub& hub, std::string address)
        : ws(std::move(stream)), hub(hub), address(std::move(address)) {}

    void Accept(const Request& request, std::string sessionToken, bool create) {
        token = std::move(sessionToken);
        wantsNew = create;
        beast::get_lowest_layer(ws).expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::seconds(5);
        timeouts.idle_timeout = std::chrono::seconds(60);
        timeouts.keep_alive_pings = true;
        ws.set_option(timeouts);
        ws.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& response) { StrictHeaders(response.base()); }));
        ws.read_message_max(kFrameLimit);
        ws.async_accept(request, [self = shared_from_this()](beast::error_code error) { self->OnAccept(error); });
    }

    void Send(std::string message, Clock::time_point due) override {
        asio::post(ws.get_executor(), [self = shared_from_this(), message = std::move(message), due]() mutable {
            if (self->closing) return;
            if (self->queue.size() >= kMostQueuedMessages) {  // a page that reads nothing
                self->closing = true;
                beast::get_lowest_layer(self->ws).close();
                return;
            }
            self->queue.push_back({std::move(message), due});
            if (self->queue.size() == 1) self->Write();
        });
    }

    void Close() override {
        asio::post(ws.get_executor(), [self = shared_from_this()] {
            if (self->closing) return;
            self->closing = true;
            if (self->queue.empty()) self->CloseNow();
        });
    }

private:
    struct Outgoing {
        std::string text;
        Clock::time_point due;
    };

    void OnAccept(beast::error_code error) {
        if (error) return;
        std::shared_ptr<Conversation> found;
        switch (hub.Open(token, wantsNew, address, shared_from_this(), found)) {
            case Hub::Opened::Attached:
            case Hub::Opened::Created:
                conversation = std::move(found);
                break;
            case Hub::Opened::Expired:
                Send(json{{"type", "expired"}}.dump(), {});
                Close();
                break;
            case Hub::Opened::Full:
                Send(json{{"type", "refused"}, {"reason", "full"}}.dump(), {});
                Close();
                break;
            case Hub::Opened::PerAddress:
                Send(json{{"type", "refused"}, {"reason", "per_address"}}.dump(), {});
                Close();
                break;
        }
        Read();
    }

    void Read() {
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
            self->OnRead(error, bytes);
        });
    }

    void OnRead(beast::error_code error, std::size_t bytes) {
        if (error) {
            if (error == websocket::error::message_too_big) hub.metrics.Refused(Refusal::TooBig);
            Leave();
            return;
        }
        hub.metrics.wsBytesReceived += bytes;
        json message;
        if (ws.got_text()) message = json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
        buffer.consume(buffer.size());
        if (!message.is_object()) {
            hub.metrics.Refused(Refusal::BadRequest);
            if (!closing) {
                // Nothing more for this page; a write under way finishes first.
                closing = true;
                closeCode = websocket::close_code::policy_error;
                if (queue.size() > 1) queue.erase(queue.begin() + 1, queue.end());
                if (queue.empty()) CloseNow();
            }
            Read();
            return;
        }
        if (conversation) conversation->Receive(this, std::move(message));
        Read();
    }

    void Write() {
        Outgoing& next = queue.front();
        if (next.due != Clock::time_point{})
            hub.metrics.pushDelay.Observe(std::chrono::duration<double>(Clock::now() - next.due).count());
        ws.text(true);
        ws.async_write(
            asio::buffer(next.text),
            [self = shared_from_this()](beast::error_code error, std::size_t bytes) { self->OnWrite(error, bytes); });
    }

    void OnWrite(beast::error_code error, std::size_t bytes) {
        if (error) {
            queue.clear();
            closing = true;
            return;  // the pending read fails too and leaves
        }
        hub.metrics.wsBytesSent += bytes;
        queue.pop_front();
        if (!queue.empty())
            Write();
        else if (closing)
            CloseNow();
    }

    void CloseNow() {
        ws.async_close(closeCode, [self = shared_from_this()](beast::error_code) {});
    }

    void Leave() {
        if (conversation) conversation->Detach(this);
        conversation.reset();
    }

    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    Hub& hub;
    const std::string address;
    std::string token;
    bool wantsNew = false;
    bool closing = false;
    websocket::close_code closeCode = websocket::close_code::going_away;
    std::deque<Outgoing> queue;  // the front is being written while the queue is not empty
    std::shared_ptr<Conversation> conversation;
};

}  // namespace

// One HTTP connection: requests answered in turn until it closes or turns
// into a WebSocket.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket&& socket, Server& server) : stream(std::move(socket)), server(server) {}
    ~HttpSession() { server.Untrack(this); }
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;
    HttpSession(HttpSession&&) = delete;
    HttpSession& operator=(HttpSession&&) = delete;

    void Run() {
        asio::dispatch(stream.get_executor(), [self = shared_from_this()] { self->Read(); });
    }

    void Cancel() {
        asio::post(stream.get_executor(), [self = shared_from_this()] {
            beast::error_code ignored;
            self->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
            self->stream.close();
        });
    }

private:
    void Read() {
        parser.emplace();
        parser->header_limit(kHeaderLimit);
        parser->body_limit(kBodyLimit);
        stream.expires_after(kRequestTimeout);
        http::async_read(stream, buffer, *parser,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
    }

    void OnRead(beast::error_code error) {
        Metrics& metrics = server.GetHub().metrics;
        if (error) {
            if (error == http::error::header_limit || error == http::error::body_limit) {
                metrics.Refused(Refusal::TooBig);
                Reply(Plain(http::status::payload_too_large, 11, "Request too large."), true);
            } else if (IsParseError(error)) {
                metrics.Refused(Refusal::BadRequest);
                Reply(Plain(http::status::bad_request, 11, "Bad request."), true);
            } else {
                beast::error_code ignored;
                stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            }
            return;
        }
        Request request = parser->release();
        const std::string_view target(request.target().data(), request.target().size());
        if (websocket::is_upgrade(request)) {
            Upgrade(request, target);
            return;
        }
        Reply(Answer(request, target), !request.keep_alive());
    }

    void Upgrade(const Request& request, std::string_view target) {
        Metrics& metrics = server.GetHub().metrics;
        if (PathOf(target) != "/ws") {
            Reply(Plain(http::status::not_found, request.version(), "Not found."), true);
            return;
        }
        if (!OriginMatches(request)) {
            metrics.Refused(Refusal::Origin);
            server.GetHub().log.Event("refused", "reason=origin address=" + Address(request));
            Reply(Plain(http::status::forbidden, request.version(), "Origin not allowed."), true);
            return;
        }
        const bool create = QueryValue(target, "new") == "1";
        std::string token(QueryValue(target, "token"));
        // A new conversation without a token gets one of the server's, which
        // its `ready` message hands to the page.
        if (create && token.empty()) token = DrawToken();
        if (!IsToken(token)) {
            metrics.Refused(Refusal::BadRequest);
            Reply(Plain(http::status::bad_request, request.version(), "A session token is required."), true);
            return;
        }
        auto session = std::make_shared<WsSession>(std::move(stream), server.GetHub(), Address(request));
        session->Accept(request, std::move(token), create);
    }

    Response Answer(const Request& request, std::string_view target) {
        const unsigned version = request.version();
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            Response response = Plain(http::status::method_not_allowed, version, "Only GET and HEAD.");
            response.set(http::field::allow, "GET, HEAD");
            return response;
        }
        if (target.empty() || target[0] != '/') return Plain(http::status::bad_request, version, "Bad target.");
        const std::string_view path = PathOf(target);
        if (path == "/metrics") {
            Response response{http::status::ok, version};
            StrictHeaders(response.base());
            response.set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
            response.set(http::field::cache_control, "no-store");
            response.body() = server.GetHub().metrics.Text();
            response.prepare_payload();
            return response;
        }
        if (path == "/ws") return Plain(http::status::upgrade_required, version, "WebSocket only.");
        const Asset* asset = FindAsset(path);
        if (!asset) return Plain(http::status::not_found, version, "Not found.");
        Response response{http::status::ok, version};
        StrictHeaders(response.base(), path == "/HowToPlay.html" ? kManualPolicy : kPagePolicy);
        response.set(http::field::content_type, std::string(asset->type));
        response.set(http::field::cache_control, "no-cache");
        response.body() = std::string(asset->data);
        response.prepare_payload();
        return response;
    }

    void Reply(Response response, bool close) {
        auto held = std::make_shared<Response>(std::move(response));
        held->keep_alive(!close);
        if (!close) held->prepare_payload();
        http::async_write(stream, *held,
                          [self = shared_from_this(), held, close](beast::error_code error, std::size_t) {
                              if (error || close) {
                                  beast::error_code ignored;
                                  self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
                                  return;
                              }
                              self->Read();
                          });
    }

    std::string Address(const Request& request) {
        if (server.Options().behindProxy) {
            const auto forwarded = request.find("X-Forwarded-For");
            if (forwarded != request.end()) {
                std::string_view value(forwarded->value().data(), forwarded->value().size());
                const auto comma = value.rfind(',');
                if (comma != std::string_view::npos) value.remove_prefix(comma + 1);
                while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
                while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
                if (!value.empty() && value.size() <= 64) return std::string(value);
            }
        }
        beast::error_code error;
        const tcp::endpoint peer = stream.socket().remote_endpoint(error);
        return error ? std::string("unknown") : peer.address().to_string();
    }

    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    Server& server;
};

Server::Server(const ServerOptions& options, Log& log)
    : options(options),
      log(log),
      io(static_cast<int>(NetworkThreads())),
      // Building an engine takes tens of milliseconds: a quarter of the
      // threads build, so that new pages never starve the running turns.
      hub(io, options.limits, log, options.threads, std::max<std::size_t>(1, options.threads / 4)),
      control(asio::make_strand(io)),
      acceptor(control),
      sweeper(control),
      retry(control),
      signals(control) {
    const tcp::endpoint endpoint(asio::ip::make_address(options.address), options.port);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    port = acceptor.local_endpoint().port();
}

Server::~Server() = default;

// The pages need little processor, and every thread that waits on one
// io_context is woken through the same lock: with as many network threads as
// turn threads, 10,000 conversations spent seconds in that lock and their
// ticks fell that far behind.
std::size_t Server::NetworkThreads() const {
    if (options.networkThreads) return options.networkThreads;
    return std::max<std::size_t>(1, options.threads / 4);
}

void Server::Run() {
    if (options.handleSignals) {
        signals.add(SIGINT);
        signals.add(SIGTERM);
        signals.async_wait([this](const beast::error_code& error, int) {
            if (!error) Stop();
        });
    }
    // The first conversation's first line should not wait for the dictionary:
    // it is loaded once for the process before anyone can connect.
    KovaEngine::LoadDictionary();
    log.Event("start", "address=" + options.address + " port=" + std::to_string(port) + " threads=" +
                           std::to_string(options.threads) + " network-threads=" + std::to_string(NetworkThreads()) +
                           " max-conversations=" + std::to_string(options.limits.maxConversations));
    asio::dispatch(control, [this] {
        Accept();
        ScheduleSweep();
    });
    std::vector<std::thread> extra;
    for (std::size_t i = 1; i < NetworkThreads(); ++i) extra.emplace_back([this] { io.run(); });
    io.run();
    for (std::thread& thread : extra) thread.join();
    log.Event("stop", "");
}

void Server::Stop() {
    asio::post(control, [this] {
        if (stopping.exchange(true)) return;
        log.Event("stopping", "open=" + std::to_string(hub.metrics.openConversations.load()));
        beast::error_code ignored;
        acceptor.close(ignored);
        sweeper.cancel();
        retry.cancel();
        signals.cancel(ignored);
        hub.Shutdown();
        std::vector<std::shared_ptr<HttpSession>> open;
        {
            const std::lock_guard<std::mutex> lock(sessionsMutex);
            for (const auto& entry : sessions)
                if (auto session = entry.second.lock()) open.push_back(std::move(session));
        }
        for (const auto& session : open) session->Cancel();
    });
}

void Server::Track(const std::shared_ptr<HttpSession>& session) {
    const std::lock_guard<std::mutex> lock(sessionsMutex);
    sessions[session.get()] = session;
}

void Server::Untrack(const HttpSession* session) {
    const std::lock_guard<std::mutex> lock(sessionsMutex);
    sessions.erase(session);
}

void Server::Accept() {
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code error, tcp::socket socket) {
        if (stopping) return;
        if (!error) {
            auto session = std::make_shared<HttpSession>(std::move(socket), *this);
            Track(session);
            session->Run();
        } else if (error == asio::error::operation_aborted) {
            return;
        } else {
            // Out of descriptors, most likely: wait a moment rather than spin.
            log.Event("error", "accept: " + error.message());
            retry.expires_after(std::chrono::milliseconds(100));
            retry.async_wait([this](const beast::error_code& waited) {
                if (!waited && !stopping) Accept();
            });
            return;
        }
        Accept();
    });
}

void Server::ScheduleSweep() {
    const auto every = std::clamp<std::chrono::milliseconds>(
        options.limits.idleTimeout / 4, std::chrono::milliseconds(50), std::chrono::milliseconds(1000));
    sweeper.expires_after(every);
    sweeper.async_wait([this](const beast::error_code& error) {
        if (error || stopping) return;
        hub.Sweep();
        ScheduleSweep();
    });
}

}  // namespace web
