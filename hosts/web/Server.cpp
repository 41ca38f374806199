/*
 * Listens on one TCP port, answers small HTTP requests for pages and counters, and carries
 * conversations over WebSockets. The accept loop counts each connection against the limits and
 * gives it to an HttpSession; an upgrade on /ws moves the stream and its Seat into a WsSession,
 * which joins a conversation through the Hub. Every connection has a strand of its own, so session
 * fields need no lock, and calls from elsewhere are posted there first. Accepting, retrying,
 * sweeping and stopping share the control strand. The session table and connection counts are
 * guarded by sessionsMutex; the table holds weak pointers, so pending handlers and the
 * conversation keep a session alive.
 */
#include "Server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <deque>
#include <optional>
#include <string_view>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <kova/KovaEngine.h>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "Assets.h"
#include "Text.h"

using namespace kova;

namespace web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;

namespace {

// A request over this or the body limit is answered with 413 and its connection is closed.
constexpr std::size_t kHeaderLimit = std::size_t{8} * 1024;
// Only GET and HEAD are answered, so no body is ever used; this just bounds what one request can
// make the server hold.
constexpr std::size_t kBodyLimit = std::size_t{4} * 1024;
constexpr std::size_t kFrameLimit = std::size_t{4} * 1024;  // a line is 255 bytes; a message is far smaller than this
// Counts the message being written too. Past it Enqueue drops the connection, so a stalled page
// cannot make the queue grow without end.
constexpr std::size_t kMostQueuedMessages = 256;
// Descriptors kept back from connections for the log, the engine's files and the network library.
constexpr std::size_t kSpareDescriptors = 128;

// No inline script anywhere; the manual keeps its own inline style.
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
// Inline styles are allowed for the manual alone. Scripts have no entry here, so they fall back to
// default-src and stay blocked.
constexpr const char* kManualPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Takes the fields that responses are built on, so the same call serves HTTP answers and the
// WebSocket handshake. It uses set, which replaces a field, so calling it twice leaves no
// duplicates.
void StrictHeaders(http::fields& fields, const char* policy = kPagePolicy) {
    fields.set(http::field::server, "sundertalk-web");
    fields.set("Content-Security-Policy", policy);
    fields.set("X-Content-Type-Options", "nosniff");
    fields.set("X-Frame-Options", "DENY");
    fields.set("Referrer-Policy", "no-referrer");
}

// `version` is the request's, or 11 (HTTP/1.1) when the request could not be parsed. The body must
// be complete before prepare_payload, which takes the Content-Length from it.
Response Plain(http::status status, unsigned version, std::string_view text) {
    Response response{status, version};
    StrictHeaders(response.base());
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.set(http::field::cache_control, "no-store");
    response.body() = std::string(text) + "\n";
    response.prepare_payload();
    return response;
}

// Ignores case, as header names, host names and schemes require. The casts matter: tolower is
// undefined for a negative char, which a byte above 127 may be.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The view points into the request and is good only while that lives unchanged. An absent field
// and an empty one look the same to the caller.
std::string_view FieldValue(const Request& request, http::field name) {
    const auto found = request.find(name);
    if (found == request.end()) return {};
    return {found->value().data(), found->value().size()};
}

asio::ip::address Unmapped(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address;
}

// An empty list matches no address.
bool Trusted(const asio::ip::address& address, const std::vector<Network>& trusted) {
    return std::any_of(trusted.begin(), trusted.end(), [&](const Network& n) { return n.Contains(address); });
}

// "HOST:PORT" for a listening address.
std::string HostWithPort(const std::string& address, unsigned short port) {
    // Only an IPv6 literal has a colon of its own. The brackets keep it apart from the port's: ::1
    // with port 8080 gives [::1]:8080, the form HostAllowed expects.
    const bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

// For "/ws?new=1&token=abc" and the key "token" this gives "abc". The first match wins, nothing is
// percent-decoded, and the result is a view into `target`. A missing key, a key without '=' and an
// empty value all give an empty view.
std::string_view QueryValue(std::string_view target, std::string_view key) {
    const auto mark = target.find('?');
    if (mark == std::string_view::npos) return {};
    std::string_view query = target.substr(mark + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto equals = pair.find('=');
        // Without an '=', `equals` is npos and the substr takes the whole pair as the key.
        if (pair.substr(0, equals) == key) return equals == std::string_view::npos ? "" : pair.substr(equals + 1);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return {};
}

// With no '?', find gives npos and the whole target is the path.
std::string_view PathOf(std::string_view target) { return target.substr(0, target.find('?')); }

// Any error in the HTTP parser's category counts, except the two that mean the peer closed between
// requests or in the middle of one. The size limits are in this category as well, so OnRead has to
// test for them first.
bool IsParseError(const beast::error_code& error) {
    return error.category() == http::make_error_code(http::error::bad_target).category() &&
           error != http::error::end_of_stream && error != http::error::partial_message;
}

// One page's WebSocket: reads its messages for its conversation, and writes
// what the conversation sends, one write at a time, in order.
class WsSession final : public Peer, public Connection, public std::enable_shared_from_this<WsSession> {
public:
    // The deadline timer takes its executor from `ws`, so `ws` must be declared before it; sharing
    // the strand keeps the timer's handler from running beside the reads and writes.
    WsSession(beast::tcp_stream&& stream, Server& server, std::string address, std::unique_ptr<Seat> seat)
        : ws(std::move(stream)),
          server(server),
          hub(server.GetHub()),
          address(std::move(address)),
          seat(std::move(seat)),
          deadline(ws.get_executor()) {}
    // The table's key is the address of the Connection base, which this conversion gives again.
    // The entry goes before the memory can be reused, so it cannot be another session's.
    ~WsSession() override { server.Untrack(this); }
    WsSession(const WsSession&) = delete;
    WsSession& operator=(const WsSession&) = delete;
    WsSession(WsSession&&) = delete;
    WsSession& operator=(WsSession&&) = delete;

    // A new conversation's token also goes in a header of the handshake's
    // answer, where a proxy in front can learn which process holds it.
    void Accept(const Request& request, std::string sessionToken, bool create) {
        token = std::move(sessionToken);
        wantsNew = create;
        // The stream arrives with the request timeout that HttpSession::Read set still running; it
        // would cut the WebSocket off. The WebSocket's own timeouts below take over.
        beast::get_lowest_layer(ws).expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::seconds(5);
        timeouts.idle_timeout = std::chrono::seconds(60);
        // A quiet but living page answers the pings and stays; one that has vanished runs into the
        // idle timeout, its read fails, and Leave runs.
        timeouts.keep_alive_pings = true;
        ws.set_option(timeouts);
        // The stream keeps this function, so it holds its own copy of the token; the member is
        // still needed in OnAccept. When a conversation is resumed the copy is empty and no header
        // is sent.
        ws.set_option(websocket::stream_base::decorator(
            [issued = create ? token : std::string()](websocket::response_type& response) {
                StrictHeaders(response.base());
                if (!issued.empty()) response.set("Sundertalk-Token", issued);
            }));
        // A longer message ends the read with message_too_big, which OnRead counts.
        ws.read_message_max(kFrameLimit);
        // Frames go out as soon as they are written, not after the page has
        // acknowledged the one before (a tick's line would wait behind its
        // typing notice); Write corks a batch instead, so that it still
        // leaves in as few packets as it fits.
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), ignored);
        // From here on the pending handler keeps the session alive, since the server's table does
        // not. The session must already be owned by a shared_ptr.
        ws.async_accept(request, [self = shared_from_this()](beast::error_code error) { self->OnAccept(error); });
    }

    // The server calls this from its control strand, so the work moves to the session's strand.
    // The grace period starts in every case, so a page that stops reading cannot hold up the
    // shutdown.
    void Stop() override {
        asio::post(ws.get_executor(), [self = shared_from_this()] {
            self->CloseWithin();
            if (self->conversation || self->closing) return;  // the conversation says goodbye, then closes
            self->closing = true;
            // Before the handshake is done no close frame can be sent, so the socket just goes. If
            // frames are still queued neither branch runs: OnWrite closes after the last one.
            if (!self->accepted)
                beast::get_lowest_layer(self->ws).close();
            else if (self->queue.empty())
                self->CloseNow();
        });
    }

    // May be called from any thread; the strand keeps one caller's messages in order. A default
    // `due` marks a message that answers no tick, and Write then records no delay for it.
    void Send(std::string message, Clock::time_point due) override {
        asio::post(ws.get_executor(), [self = shared_from_this(), message = std::move(message), due]() mutable {
            self->Queue(std::move(message), due);
        });
    }

    void SendAll(std::vector<Message> messages) override {
        // All queued before the first is written, so that they go out in one batch.
        asio::post(ws.get_executor(), [self = shared_from_this(), messages = std::move(messages)]() mutable {
            // Must be read before queueing. If the queue was not empty a write is already running
            // and OnWrite will carry on with the new messages; a second write beside it would
            // break the one-at-a-time rule.
            const bool idle = self->queue.empty();
            for (Message& message : messages)
                if (!self->Enqueue(std::move(message.text), message.due)) return;
            if (idle && !self->queue.empty()) self->Write();
        });
    }

    // Messages queued earlier still go out: with a non-empty queue the close frame is left to
    // OnWrite. The grace period bounds how long that may take.
    void Close() override {
        asio::post(ws.get_executor(), [self = shared_from_this()] {
            self->CloseWithin();
            if (self->closing) return;
            self->closing = true;
            if (self->queue.empty()) self->CloseNow();
        });
    }

private:
    // async_write only points at `text`, so an entry must stay in place until OnWrite. A deque
    // allows that: pushing at the back does not move the front.
    struct Outgoing {
        std::string text;
        Clock::time_point due;
    };

    void Queue(std::string message, Clock::time_point due) {
        // A size of one means the queue was empty before, so no write is running and this call has
        // to start one.
        if (Enqueue(std::move(message), due) && queue.size() == 1) Write();
    }

    // Whether the message was taken; the front of a non-empty queue is being written, or is about to be.
    bool Enqueue(std::string message, Clock::time_point due) {
        if (closing) return false;
        if (queue.size() >= kMostQueuedMessages) {  // a page that reads nothing
            // A close frame could not get past the stuck write, so the socket is closed at once.
            // The pending read then fails, and Leave detaches the conversation.
            closing = true;
            beast::get_lowest_layer(ws).close();
            return false;
        }
        queue.push_back({std::move(message), due});
        return true;
    }

    // A page that reads nothing never takes its close frame: it gets the
    // grace to, and then its socket is closed under it.
    void CloseWithin() {
        // The first call fixes the deadline and later ones do not extend it. After Leave the
        // socket is closed already, and a new timer would only keep the network threads busy.
        if (deadlineSet || left) return;
        deadlineSet = true;
        deadline.expires_after(server.Options().closeGrace);
        // Leave cancels the timer, which arrives here as an error and does nothing.
        deadline.async_wait([self = shared_from_this()](beast::error_code error) {
            if (!error) beast::get_lowest_layer(self->ws).close();
        });
    }

    void OnAccept(beast::error_code error) {
        // No read is started, so once the last handler is gone the session is destroyed and its
        // Seat gives the connection back.
        if (error) return;
        accepted = true;
        std::shared_ptr<Conversation> found;
        Hub::Retry retry;
        // A refused resume keeps its conversation in the store: the page keeps its token.
        const auto refused = [&](const char* reason) {
            json message = {{"type", "refused"}, {"reason", reason}};
            if (retry.later) message["retry"] = true;
            Send(message.dump(), {});
            Close();
        };
        // If the conversation sends something during this call, Send only posts it, so it is
        // queued after this handler has finished. `retry` is filled in before `refused` reads it.
        switch (hub.Open(token, wantsNew, address, shared_from_this(), found, &retry)) {
            case Hub::Opened::Attached:
            case Hub::Opened::Created:
            case Hub::Opened::Resuming:
                // Only these outcomes set the conversation; after any other, what the page sends
                // is read and dropped.
                conversation = std::move(found);
                break;
            case Hub::Opened::Expired:
                Send(json{{"type", "expired"}}.dump(), {});
                Close();
                break;
            case Hub::Opened::Full:
                refused("full");
                break;
            case Hub::Opened::PerAddress:
                refused("per_address");
                break;
            case Hub::Opened::TooFast:
                refused("too_fast");
                break;
        }
        // Refused pages are read as well: a failing read is what ends a session, through Leave.
        Read();
    }

    // One read is pending at a time: OnRead either starts the next or calls Leave.
    void Read() {
        ws.async_read(buffer, [self = shared_from_this()](beast::error_code error, std::size_t bytes) {
            self->OnRead(error, bytes);
        });
    }

    void OnRead(beast::error_code error, std::size_t bytes) {
        if (error) {
            // Other errors, an ordinary close among them, are no refusal and are not counted.
            if (error == websocket::error::message_too_big) hub.metrics.Refused(Refusal::TooBig);
            Leave();
            return;
        }
        hub.metrics.wsBytesReceived += bytes;
        json message;
        // With exceptions off, bad JSON gives a discarded value, and a binary message leaves
        // `message` null. Neither is an object, so both are refused by the one check below.
        if (ws.got_text()) message = json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
        // async_read appends to the buffer, so without this the next message would be parsed
        // together with this one.
        buffer.consume(buffer.size());
        if (!message.is_object()) {
            hub.metrics.Refused(Refusal::BadRequest);
            if (!closing) {
                // Nothing more for this page; a write under way finishes first.
                closing = true;
                closeCode = websocket::close_code::policy_error;
                // The front stays because the running write still points at its text; erasing up
                // to the end of a deque does not disturb it. With three queued, the last two go,
                // and OnWrite closes after the first.
                if (queue.size() > 1) queue.erase(queue.begin() + 1, queue.end());
                if (queue.empty()) CloseNow();
            }
            // Reading goes on so that the end of the connection is still noticed and reaches
            // Leave.
            Read();
            return;
        }
        // `this` tells the conversation which page is speaking.
        if (conversation) conversation->Receive(this, std::move(message));
        Read();
    }

    // While more than one frame waits, the socket holds what is written
    // until the queue has drained: the frames of a tick leave together.
    void Cork(bool on) {
        // Write and OnWrite ask freely; the system call is made only when the state changes.
        if (corked == on) return;
        corked = on;
        const int value = on ? 1 : 0;
        // A socket that refuses is only slower: frames then go one by one.
        setsockopt(beast::get_lowest_layer(ws).socket().native_handle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
    }

    // Needs a non-empty queue and no write under way. The cork goes on before the first frame of a
    // batch, so that the frames after it can share its packets.
    void Write() {
        if (queue.size() > 1) Cork(true);
        Outgoing& next = queue.front();
        // Measured as the write starts, so the time a message spent waiting in the queue is
        // included.
        if (next.due != Clock::time_point{})
            hub.metrics.pushDelay.Observe(std::chrono::duration<double>(Clock::now() - next.due).count());
        ws.text(true);
        ws.async_write(
            asio::buffer(next.text),
            [self = shared_from_this()](beast::error_code error, std::size_t bytes) { self->OnWrite(error, bytes); });
    }

    void OnWrite(beast::error_code error, std::size_t bytes) {
        if (error) {
            // The write is over, so nothing points into the queue any more and even its front can
            // go.
            queue.clear();
            closing = true;
            return;  // the pending read fails too and leaves
        }
        hub.metrics.wsBytesSent += bytes;
        // Only now may the text be freed: the write was reading from it.
        queue.pop_front();
        if (!queue.empty()) {
            Write();
            return;
        }
        // Taking the cork off sends whatever partly filled packet the socket still holds.
        Cork(false);
        // Close, Stop and a bad message set `closing` and leave the close to this line when a
        // write was under way.
        if (closing) CloseNow();
    }

    // Callers make sure the queue is empty, so the close frame follows the last message and no
    // write runs beside it. The result is ignored, as the pending read ends the session either
    // way.
    void CloseNow() {
        ws.async_close(closeCode, [self = shared_from_this()](beast::error_code) {});
    }

    // A failed read ends the stream: nothing more is read or written. Its
    // keep-alive timer would still run, and keep the network threads from
    // ending on a stop, while the conversation holds the page (until its
    // turn thread lets it go); the socket goes now, not after a grace.
    void Leave() {
        left = true;
        closing = true;  // nothing more is queued
        // Detached before the pointer is dropped, so that the conversation learns that this page
        // is gone.
        if (conversation) conversation->Detach(this);
        conversation.reset();
        // A running grace timer would otherwise hold the session until it expired.
        deadline.cancel();
        websocket::stream_base::timeout off{};
        off.handshake_timeout = off.idle_timeout = websocket::stream_base::none();
        off.keep_alive_pings = false;
        ws.set_option(off);
        beast::get_lowest_layer(ws).close();
    }

    websocket::stream<beast::tcp_stream> ws;
    beast::flat_buffer buffer;
    Server& server;
    Hub& hub;
    // The client's address as HttpSession::Address found it, taken from the proxy's header where
    // that applies. The Seat counts by the direct peer instead, so the two can differ.
    const std::string address;
    // Taken over from the HttpSession, so the connection stays counted across the upgrade and is
    // given back when this session is destroyed.
    const std::unique_ptr<Seat> seat;
    asio::steady_timer deadline;
    bool deadlineSet = false;
    bool accepted = false;
    bool left = false;  // the read has failed
    bool corked = false;
    std::string token;
    bool wantsNew = false;
    // Never cleared once set. From then on Enqueue takes nothing more.
    bool closing = false;
    // Changed only for a malformed message, before the close is sent.
    websocket::close_code closeCode = websocket::close_code::going_away;
    std::deque<Outgoing> queue;  // the front is being written while the queue is not empty
    // Null until OnAccept succeeds in opening one, and again after Leave.
    std::shared_ptr<Conversation> conversation;
};

}  // namespace

// One HTTP connection: requests answered in turn until it closes or turns
// into a WebSocket.
class HttpSession final : public Connection, public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket&& socket, Server& server, asio::ip::address peer, std::unique_ptr<Seat> seat)
        : stream(std::move(socket)), server(server), peer(std::move(peer)), seat(std::move(seat)) {}
    ~HttpSession() override { server.Untrack(this); }
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;
    HttpSession(HttpSession&&) = delete;
    HttpSession& operator=(HttpSession&&) = delete;

    void Run() {
        // The caller is on the control strand; this moves the first read to the connection's own
        // strand.
        asio::dispatch(stream.get_executor(), [self = shared_from_this()] { self->Read(); });
    }

    // There is no goodbye to send over HTTP. Closing makes the pending read or write fail, and its
    // handler then lets the session go.
    void Stop() override {
        asio::post(stream.get_executor(), [self = shared_from_this()] {
            beast::error_code ignored;
            self->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
            self->stream.close();
        });
    }

private:
    void Read() {
        // A parser takes one message only, so each request gets a new one. The buffer is kept,
        // because it may already hold the start of the next request.
        parser.emplace();
        parser->header_limit(kHeaderLimit);
        parser->body_limit(kBodyLimit);
        // One deadline covers waiting for the request, reading it and writing its answer; the next
        // Read sets it anew. It therefore also limits how long a kept-alive connection may sit
        // idle.
        stream.expires_after(server.Options().requestTimeout);
        http::async_read(stream, buffer, *parser,
                         [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
    }

    void OnRead(beast::error_code error) {
        Metrics& metrics = server.GetHub().metrics;
        if (error) {
            // Tested before IsParseError, which would match these errors too and answer 400. The
            // connection is closed after either answer, since the rest of the request may still be
            // in the stream.
            if (error == http::error::header_limit || error == http::error::body_limit) {
                metrics.Refused(Refusal::TooBig);
                Reply(Plain(http::status::payload_too_large, 11, "Request too large."), true);
            } else if (IsParseError(error)) {
                metrics.Refused(Refusal::BadRequest);
                Reply(Plain(http::status::bad_request, 11, "Bad request."), true);
            } else {
                // The peer closed, or time ran out: there is no one to answer. No new handler is
                // started, so the session ends here.
                beast::error_code ignored;
                stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            }
            return;
        }
        // `target` and the other views taken below point into this request, so it has to live to
        // the end of the function.
        Request request = parser->release();
        const std::string_view target(request.target().data(), request.target().size());
        // A page from another name (a rebound DNS name, say) reaches nothing here.
        const auto host = request.find(http::field::host);
        // HTTP/1.0 (version 10) may leave Host out and passes; HTTP/1.1 without it is refused. A
        // Host that is present must be allowed, whatever the version.
        if (host == request.end() ? request.version() >= 11
                                  : !HostAllowed({host->value().data(), host->value().size()}, server.AllowedHosts())) {
            metrics.Refused(Refusal::Host);
            if (host == request.end())
                Reply(Plain(http::status::bad_request, request.version(), "A Host header is required."), true);
            else
                Reply(Plain(http::status::misdirected_request, request.version(), "Not a host served here."), true);
            return;
        }
        if (websocket::is_upgrade(request)) {
            Upgrade(request, target);
            return;
        }
        Reply(Answer(request, target), !request.keep_alive(), request.method() == http::verb::head);
    }

    // Checks the path, then the origin, then the token, and builds the WsSession only when all
    // three pass. Each refusal is a plain HTTP answer that closes the connection.
    void Upgrade(const Request& request, std::string_view target) {
        Metrics& metrics = server.GetHub().metrics;
        if (PathOf(target) != "/ws") {
            Reply(Plain(http::status::not_found, request.version(), "Not found."), true);
            return;
        }
        // A WebSocket may only be opened by a page served under an allowed name.
        if (!OriginAllowed(FieldValue(request, http::field::origin), server.AllowedHosts())) {
            metrics.Refused(Refusal::Origin);
            server.GetLog().Event("refused", "reason=origin address=" + LogValue(Address(request)));
            Reply(Plain(http::status::forbidden, request.version(), "Origin not allowed."), true);
            return;
        }
        // A new conversation's token is drawn here, whatever the client proposes.
        const bool create = QueryValue(target, "new") == "1";
        std::string token = create ? DrawToken() : std::string(QueryValue(target, "token"));
        if (!IsToken(token)) {
            metrics.Refused(Refusal::BadRequest);
            Reply(Plain(http::status::bad_request, request.version(), "A session token is required."), true);
            return;
        }
        // The stream and the seat leave this object, so it must not use them again. It starts no
        // further handler and goes away after this one, without lowering the connection count.
        auto session = std::make_shared<WsSession>(std::move(stream), server, Address(request), std::move(seat));
        // Tracked before the handshake, so that a stop can also reach a session that is still
        // shaking hands.
        server.Track(session);
        session->Accept(request, std::move(token), create);
    }

    // Builds the whole answer without sending it. HEAD is treated as GET here; Reply takes the
    // body away.
    Response Answer(const Request& request, std::string_view target) {
        const unsigned version = request.version();
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            Response response = Plain(http::status::method_not_allowed, version, "Only GET and HEAD.");
            response.set(http::field::allow, "GET, HEAD");
            return response;
        }
        // Refuses the other forms a target may have, such as "*" or a full URL.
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
        // Real upgrades were sent to Upgrade before this, so only an ordinary request gets here.
        if (path == "/ws") return Plain(http::status::upgrade_required, version, "WebSocket only.");
        // Looked up without the query, so "/page?x=1" finds the asset "/page".
        const Asset* asset = FindAsset(path);
        if (!asset) return Plain(http::status::not_found, version, "Not found.");
        Response response{http::status::ok, version};
        StrictHeaders(response.base(), path == "/HowToPlay.html" ? kManualPolicy : kPagePolicy);
        response.set(http::field::content_type, std::string(asset->type));
        // A browser may keep a copy but has to ask before using it again, unlike the no-store of
        // the counters and the plain answers.
        response.set(http::field::cache_control, "no-cache");
        response.body() = std::string(asset->data);
        response.prepare_payload();
        return response;
    }

    // A HEAD answer is a GET's headers, its Content-Length included, and no body.
    void Reply(Response response, bool close, bool head = false) {
        // async_write only refers to the message. The handler's copy of the pointer keeps it alive
        // until the write is done.
        auto held = std::make_shared<Response>(std::move(response));
        held->keep_alive(!close);
        held->prepare_payload();
        if (head) {
            // The length is taken before the body is cleared and then set by hand; another
            // prepare_payload would make it 0. A 1200-byte asset gives Content-Length 1200 and no
            // body.
            const std::size_t length = held->body().size();
            held->body().clear();
            held->content_length(length);
        }
        http::async_write(stream, *held,
                          [self = shared_from_this(), held, close](beast::error_code error, std::size_t) {
                              if (error || close) {
                                  beast::error_code ignored;
                                  // Only the sending side is shut, so the peer can still read the
                                  // whole answer. With no new read the session then ends.
                                  self->stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
                                  return;
                              }
                              // The next request is read only after this answer is out, so
                              // requests sent together are answered in order.
                              self->Read();
                          });
    }

    // A request may carry the header on several lines. All are collected in their order, because
    // ClientAddress needs the last one.
    std::string Address(const Request& request) const {
        std::vector<std::string_view> forwarded;
        for (const auto& field : request)
            if (SameText({field.name_string().data(), field.name_string().size()}, "X-Forwarded-For"))
                forwarded.emplace_back(field.value().data(), field.value().size());
        return ClientAddress(peer, forwarded, server.Options().behindProxy, server.Options().trustedProxies);
    }

    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    Server& server;
    const asio::ip::address peer;
    // Null once Upgrade has passed it on.
    std::unique_ptr<Seat> seat;
};

// Compares the first `bits` bits, masking both sides, so host bits left in `base` do no harm.
// Addresses of different families never match, and 0 bits match the whole family.
bool Network::Contains(const asio::ip::address& address) const {
    const asio::ip::address plain = Unmapped(address);
    if (plain.is_v4() != base.is_v4()) return false;
    const auto compare = [&](const auto& a, const auto& b, unsigned total) {
        unsigned left = std::min(bits, total);
        for (std::size_t i = 0; left > 0; ++i) {
            const unsigned take = std::min(left, 8U);
            // With 20 bits the loop takes 8, 8 and 4, giving the masks 0xff, 0xff and 0xf0; the
            // cast drops the bits that stay above the byte.
            const auto mask = static_cast<unsigned char>(0xff00U >> take);
            if ((a[i] & mask) != (b[i] & mask)) return false;
            left -= take;
        }
        return true;
    };
    if (base.is_v4()) return compare(base.to_v4().to_bytes(), plain.to_v4().to_bytes(), 32);
    return compare(base.to_v6().to_bytes(), plain.to_v6().to_bytes(), 128);
}

// Takes "ADDRESS" or "ADDRESS/BITS" and gives nullopt for anything else. Without a slash the
// network is that single address.
std::optional<Network> ParseNetwork(std::string_view text) {
    const auto slash = text.find('/');
    beast::error_code error;
    const asio::ip::address base = asio::ip::make_address(std::string(text.substr(0, slash)), error);
    if (error) return std::nullopt;
    const unsigned most = base.is_v4() ? 32 : 128;
    unsigned bits = most;
    if (slash != std::string_view::npos) {
        const std::string_view digits = text.substr(slash + 1);
        // At most three digits and nothing else, so the stoul below can neither throw nor
        // overflow.
        if (digits.empty() || digits.size() > 3 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        bits = static_cast<unsigned>(std::stoul(std::string(digits)));
        if (bits > most) return std::nullopt;
    }
    return Network{Unmapped(base), base.is_v4() || !base.to_v6().is_v4_mapped() ? bits : std::max(bits, 96U) - 96};
}

// The results are used unchecked because both texts are constants that parse.
std::vector<Network> LoopbackNetworks() { return {*ParseNetwork("127.0.0.0/8"), *ParseNetwork("::1")}; }

std::string ClientAddress(const asio::ip::address& peer, const std::vector<std::string_view>& forwarded,
                          bool behindProxy, const std::vector<Network>& trusted) {
    const asio::ip::address direct = Unmapped(peer);
    // The header counts only if the server is set up behind a proxy and the direct peer is one of
    // the listed ones. Anyone else could write whatever they like into it.
    if (!behindProxy || forwarded.empty() || !Trusted(direct, trusted)) return direct.to_string();
    std::string_view last = forwarded.back();
    // Only the last entry is used, the one the nearest proxy appended; those before it may come
    // from the client. "x, ::1" leaves " ::1", and trimming gives "::1".
    if (const auto comma = last.rfind(','); comma != std::string_view::npos) last.remove_prefix(comma + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
    while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
    beast::error_code error;
    const asio::ip::address client = asio::ip::make_address(std::string(last), error);
    // A proxy that appended no address: its own stands for the client's.
    return error ? direct.to_string() : Unmapped(client).to_string();
}

// An entry with a port must match the whole host; one without matches the name on any port. So
// "localhost:8080" passes for the entries "localhost" and "localhost:8080", but not for
// "localhost:9000". An empty list allows nothing.
bool HostAllowed(std::string_view host, const std::vector<std::string>& allowed) {
    if (host.empty()) return false;
    // The name without its port: an IPv6 literal keeps its brackets.
    const auto close = host.rfind(']');
    const auto colon = host.rfind(':');
    // A colon before the closing bracket belongs to the IPv6 address: "[::1]" has no port,
    // "[::1]:8080" has one.
    const bool hasPort = colon != std::string_view::npos && (close == std::string_view::npos || colon > close);
    const std::string_view name = hasPort ? host.substr(0, colon) : host;
    if (hasPort) {
        const std::string_view port = host.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
    }
    return std::any_of(allowed.begin(), allowed.end(), [&](const std::string& entry) {
        // The same bracket rule, applied to the entry.
        const bool withPort = entry.rfind(':') != std::string::npos &&
                              (entry.rfind(']') == std::string::npos || entry.rfind(':') > entry.rfind(']'));
        return SameText(withPort ? host : name, entry);
    });
}

bool OriginAllowed(std::string_view origin, const std::vector<std::string>& allowed) {
    for (const std::string_view scheme : {"http://", "https://"})
        if (origin.size() > scheme.size() && SameText(origin.substr(0, scheme.size()), scheme))
            return HostAllowed(origin.substr(scheme.size()), allowed);
    return false;
}

// Gives back what OnAccept counted, once whichever session holds the seat is destroyed. Release
// takes sessionsMutex, so a seat must not be destroyed by a thread holding that lock.
Seat::~Seat() { server.Release(address); }

Server::Server(const ServerOptions& options, Log& log)
    : options(options),
      log(log),
      io(static_cast<int>(NetworkThreads())),
      // Building an engine takes tens of milliseconds: a quarter of the
      // threads build, so that new pages never starve the running turns.
      hub(io, options.limits, log, options.threads, std::max<std::size_t>(1, options.threads / 4), options.store,
          options.journal, options.owner),
      control(asio::make_strand(io)),
      acceptor(control),
      sweeper(control),
      retry(control),
      signals(control) {
    // These calls throw on failure, so a Server that has been constructed is listening.
    // Connections that arrive before Run wait in the system's queue.
    const tcp::endpoint endpoint(asio::ip::make_address(options.address), options.port);
    acceptor.open(endpoint.protocol());
    // Lets a restarted server bind while old connections on the port are still in TIME_WAIT.
    acceptor.set_option(asio::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(asio::socket_base::max_listen_connections);
    // Read back because port 0 lets the system choose one. The default host names below need the
    // real number.
    port = acceptor.local_endpoint().port();
    allowedHosts = options.allowedHosts;
    if (allowedHosts.empty())
        allowedHosts = {HostWithPort(options.address, port), HostWithPort("localhost", port),
                        HostWithPort("127.0.0.1", port)};
    maxConnections = options.maxConnections;
    if (!maxConnections) {
        rlimit limit{};
        // With no limit, or none that can be read, 1048576 is assumed.
        const std::size_t descriptors =
            getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 1U << 20;
        // A limit of 1024 leaves 896 connections. With 256 or fewer, half are kept back instead,
        // so 200 leaves 100 and the subtraction cannot wrap.
        maxConnections = descriptors > 2 * kSpareDescriptors ? descriptors - kSpareDescriptors : descriptors / 2;
    }
}

Server::~Server() = default;

// The pages need little processor, and every thread that waits on one
// io_context is woken through the same lock: with as many network threads as
// turn threads, 10,000 conversations spent seconds in that lock and their
// ticks fell that far behind.
std::size_t Server::NetworkThreads() const {
    // Called while `io` is being constructed, so it may rely only on `options`, which has to be
    // initialized earlier.
    if (options.networkThreads) return options.networkThreads;
    // Eight threads give two network threads; three still give one.
    return std::max<std::size_t>(1, options.threads / 4);
}

// Blocks until the io_context has no work left, which takes a Stop: until then an accept or its
// retry, and the sweep timer, are pending.
void Server::Run() {
    if (options.handleSignals) {
        signals.add(SIGINT);
        signals.add(SIGTERM);
        signals.async_wait([this](const beast::error_code& error, int) {
            // Stop cancels the wait, which arrives here as an error and must not start another
            // stop.
            if (!error) Stop();
        });
    }
    // The first conversation's first line should not wait for the dictionary:
    // it is loaded once for the process before anyone can connect.
    KovaEngine::LoadDictionary();
    log.Event("start", "address=" + LogValue(options.address) + " port=" + std::to_string(port) + " threads=" +
                           std::to_string(options.threads) + " network-threads=" + std::to_string(NetworkThreads()) +
                           " max-conversations=" + std::to_string(options.limits.maxConversations));
    // Queued before any thread calls io.run, which would return at once if it found no work.
    asio::dispatch(control, [this] {
        Accept();
        ScheduleSweep();
    });
    std::vector<std::thread> extra;
    // The calling thread keeps its name: it is the process's.
    for (std::size_t i = 1; i < NetworkThreads(); ++i)
        extra.emplace_back([this] {
            pthread_setname_np(pthread_self(), "web-network");
            io.run();
        });
    io.run();
    for (std::thread& thread : extra) thread.join();
    log.Event("stop", "");
}

// May be called from any thread and more than once; the exchange lets only the first call act.
// Everything pending on the control strand is cancelled, since any of it would keep Run from
// returning.
void Server::Stop() {
    asio::post(control, [this] {
        if (stopping.exchange(true)) return;
        log.Event("stopping", "open=" + std::to_string(hub.metrics.openConversations.load()));
        beast::error_code ignored;
        acceptor.close(ignored);
        sweeper.cancel();
        retry.cancel();
        signals.cancel(ignored);
        // The hub is told before the sessions: WsSession::Stop leaves the goodbye to the
        // conversation and only limits how long it may take.
        hub.Shutdown();
        // Collected under the lock but stopped and released outside it. If the last reference to a
        // session went while the lock was held, its destructor would call Untrack and wait for the
        // same mutex.
        std::vector<std::shared_ptr<Connection>> open;
        {
            const std::lock_guard<std::mutex> lock(sessionsMutex);
            for (const auto& entry : sessions)
                if (auto session = entry.second.lock()) open.push_back(std::move(session));
        }
        for (const auto& session : open) session->Stop();
    });
}

void Server::Track(const std::shared_ptr<Connection>& connection) {
    const std::lock_guard<std::mutex> lock(sessionsMutex);
    // Keyed by the plain pointer, because a destructor can no longer reach its entry through the
    // weak one.
    sessions[connection.get()] = connection;
}

void Server::Untrack(const Connection* connection) {
    const std::lock_guard<std::mutex> lock(sessionsMutex);
    sessions.erase(connection);
}

// Undoes the counting in OnAccept. An empty address was counted only in the total. Addresses that
// reach zero are erased, so the map holds just those with open connections.
void Server::Release(const std::string& address) {
    const std::lock_guard<std::mutex> lock(sessionsMutex);
    --connections;
    if (address.empty()) return;
    if (const auto found = connectionsPerAddress.find(address);
        found != connectionsPerAddress.end() && --found->second == 0)
        connectionsPerAddress.erase(found);
}

// Keeps one accept pending at a time. Each socket gets a strand of its own, on which its session
// then runs.
void Server::Accept() {
    acceptor.async_accept(asio::make_strand(io), [this](beast::error_code error, tcp::socket socket) {
        // Closing the acceptor aborts the wait. The flag also catches a connection that completed
        // just before the stop; its socket closes as the handler returns.
        if (stopping || error == asio::error::operation_aborted) return;
        if (!error) {
            if (failedAccepts > 1) log.Event("accepting", "after=" + std::to_string(failedAccepts) + " failures");
            failedAccepts = 0;
            backoff = std::chrono::milliseconds(0);
            OnAccept(std::move(socket));
            Accept();
            return;
        }
        // Out of descriptors, most likely: wait, longer each time, rather than
        // spin; one line says so however long it lasts.
        if (failedAccepts++ == 0) log.Event("error", "accept: " + LogValue(error.message()) + " (backing off)");
        // From 0 the clamp gives 10 ms, then 20, 40 and so on to 640, then 1000 from there on. A
        // successful accept sets it back to 0.
        backoff = std::clamp(backoff * 2, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
        retry.expires_after(backoff);
        retry.async_wait([this](const beast::error_code& waited) {
            if (!waited && !stopping) Accept();
        });
    });
}

void Server::OnAccept(tcp::socket socket) {
    beast::error_code error;
    // Fails if the peer has already gone; the socket then closes on return, before anything was
    // counted.
    const tcp::endpoint remote = socket.remote_endpoint(error);
    if (error) return;
    const asio::ip::address peer = Unmapped(remote.address());
    // A trusted proxy carries many clients: they are counted by the proxy.
    const std::string counted =
        options.behindProxy && Trusted(peer, options.trustedProxies) ? std::string() : peer.to_string();
    {
        const std::lock_guard<std::mutex> lock(sessionsMutex);
        // The end iterator stands both for an address with no open connection and for a proxy, so
        // neither meets the per-address limit below.
        const auto mine = counted.empty() ? connectionsPerAddress.end() : connectionsPerAddress.find(counted);
        // Checked and raised under one lock, because seats are released from other threads.
        if (connections >= maxConnections ||
            (mine != connectionsPerAddress.end() && mine->second >= options.maxConnectionsPerAddress)) {
            hub.metrics.Refused(Refusal::Connections);
            socket.close(error);
            return;
        }
        // From here the count is owed back; the Seat made below does that when its session ends.
        ++connections;
        if (!counted.empty()) ++connectionsPerAddress[counted];
    }
    auto session =
        std::make_shared<HttpSession>(std::move(socket), *this, peer, std::make_unique<Seat>(*this, counted));
    Track(session);
    session->Run();
}

// Sweeps four times per idle timeout, but at most every 50 ms and at least every second: a timeout
// of 4 s or more gives one sweep a second.
void Server::ScheduleSweep() {
    const auto every = std::clamp<std::chrono::milliseconds>(
        options.limits.idleTimeout / 4, std::chrono::milliseconds(50), std::chrono::milliseconds(1000));
    sweeper.expires_after(every);
    sweeper.async_wait([this](const beast::error_code& error) {
        if (error || stopping) return;
        hub.Sweep();
        // Set again only after the sweep has finished, so that two never overlap.
        ScheduleSweep();
    });
}

}  // namespace web
