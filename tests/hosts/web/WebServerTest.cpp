// sundertalk-web's server in-process on a loopback port: what it serves, what
// it refuses, and how conversations are opened, resumed, limited and ended.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "Server.h"
#include "Text.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;
using namespace std::chrono_literals;

std::vector<std::string> ReadScript() {
    std::ifstream in(KOVA_HOLDING_FIRM_SCRIPT);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The text rules, as a table.
TEST(WebText, LinesForTheEngine) {
    // clang-format off
    const struct {
        std::string in, out;
    } cases[] = {
        {"hello there", "hello there"},
        {"caf\xc3\xa9", "caf\xe9"},                 // Latin-1 keeps its byte
        {"I \xe2\x9d\xa4 you", "I ? you"},          // beyond Latin-1
        {"ok \xf0\x9f\x98\x80!", "ok ?!"},          // four-byte character
        {"bad \xff\xfe end", "bad ?? end"},         // malformed bytes, one '?' each
        {"cut \xe2\x9d", "cut ??"},                 // truncated sequence
        {"over\xc0\xaflong", "over?long"},          // overlong encoding: one sequence
        {"two\nlines\tand\x7f", "two lines and "},  // control characters
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(web::LineForEngine(c.in), c.out) << c.in;
    EXPECT_EQ(web::LineForEngine(std::string(300, 'a')).size(), web::kLineLimit);
    EXPECT_EQ(web::LineForEngine(std::string(200, 'a') + std::string(100, '\xff')).size(), web::kLineLimit);
    EXPECT_EQ(web::FromEngine("caf\xe9 ok"), "caf\xc3\xa9 ok");
}

TEST(WebText, NamesAndTokens) {
    EXPECT_EQ(web::CleanName("  Zo\xc3\xab\n ", 32), "Zo\xc3\xab");
    EXPECT_EQ(web::CleanName("\xc3\xa9\xc3\xa9\xc3\xa9", 5), "\xc3\xa9\xc3\xa9");  // never half a character
    EXPECT_EQ(web::CleanName("\t\n", 32), "");
    EXPECT_TRUE(web::IsToken("0123456789abcdef0123456789abcdef"));
    for (const char* bad : {"", "0123456789abcdef0123456789abcde", "0123456789ABCDEF0123456789abcdef",
                            "0123456789abcdef0123456789abcdeg", "../../../../etc/passwd0123456789ab"})
        EXPECT_FALSE(web::IsToken(bad)) << bad;
}

// A server on a free loopback port, served by its own threads for the test.
class WebServerTest : public ::testing::Test {
protected:
    void Start(web::Limits limits = {}, std::size_t threads = 2) {
        web::ServerOptions options;
        options.port = 0;
        options.threads = threads;
        limits.fixedSeed = 4;
        options.limits = limits;
        server.emplace(options, log);
        runner = std::thread([this] { server->Run(); });
    }
    void TearDown() override {
        if (server) server->Stop();
        if (runner.joinable()) runner.join();
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(server->Port()); }

    http::response<http::string_body> Get(const std::string& target, http::verb verb = http::verb::get) {
        asio::io_context io;
        beast::tcp_stream stream(io);
        stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server->Port()));
        http::request<http::string_body> request{verb, target, 11};
        request.set(http::field::host, Host());
        request.keep_alive(false);
        http::write(stream, request);
        beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        return response;
    }

    // Sends raw bytes, returns what comes back until the server closes.
    std::string Raw(const std::string& bytes) {
        asio::io_context io;
        tcp::socket socket(io);
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server->Port()));
        asio::write(socket, asio::buffer(bytes));
        std::string reply;
        beast::error_code error;
        char chunk[4096];
        while (!error) {
            const std::size_t n = socket.read_some(asio::buffer(chunk), error);
            reply.append(chunk, n);
        }
        return reply;
    }

    std::string Metric(const std::string& name) {
        const std::string text = Get("/metrics").body();
        const auto at = text.find("\n" + name + " ");
        if (at == std::string::npos) return "";
        const auto start = at + name.size() + 2;
        return text.substr(start, text.find('\n', start) - start);
    }

    web::Log log{stderr};
    std::optional<web::Server> server;
    std::thread runner;
};

// One page's WebSocket, with reads that give up after a while.
class Page {
public:
    Page(unsigned short port, const std::string& token, bool create, const std::string& origin = "") : ws(io) {
        tcp::socket& socket = ws.next_layer();
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        const std::string host = "127.0.0.1:" + std::to_string(port);
        const std::string from = origin.empty() ? "http://" + host : origin;
        ws.set_option(websocket::stream_base::decorator(
            [from](websocket::request_type& request) { request.set(http::field::origin, from); }));
        ws.handshake(response, host, "/ws?token=" + token + (create ? "&new=1" : ""), error);
    }

    // The next message, or null when none comes within `wait` or the socket closes.
    json Next(std::chrono::milliseconds wait = 5s) {
        buffer.consume(buffer.size());
        std::optional<beast::error_code> done;
        ws.async_read(buffer, [&](beast::error_code e, std::size_t) { done = e; });
        io.restart();
        io.run_for(wait);
        if (!done) {
            beast::get_lowest_layer(ws).cancel();
            io.restart();
            io.run();
            return nullptr;
        }
        if (*done) {
            closed = true;
            return nullptr;
        }
        return json::parse(beast::buffers_to_string(buffer.data()));
    }

    // The next message of `type`, skipping others.
    json Await(const std::string& type, std::chrono::milliseconds wait = 5s) {
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end) {
            json message =
                Next(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
            if (message.is_null()) return nullptr;
            if (message["type"] == type) return message;
        }
        return nullptr;
    }

    void Send(const json& message) { ws.write(asio::buffer(message.dump())); }
    void SendRaw(const std::string& bytes, bool text = true) {
        ws.text(text);
        beast::error_code ignored;
        ws.write(asio::buffer(bytes), ignored);
    }

    asio::io_context io;
    websocket::stream<tcp::socket> ws;
    websocket::response_type response;
    beast::error_code error;
    beast::flat_buffer buffer;
    bool closed = false;
};

std::string Token(char fill) { return std::string(32, fill); }

TEST_F(WebServerTest, ServesThePageWithStrictHeadersAndRefusesWhatItDoesNotKnow) {
    Start();
    const auto page = Get("/");
    EXPECT_EQ(page.result(), http::status::ok);
    EXPECT_NE(page.body().find("<script src=\"/app.js\""), std::string::npos);
    const std::string policy(page["Content-Security-Policy"]);
    EXPECT_NE(policy.find("script-src 'self'"), std::string::npos);
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos);
    EXPECT_EQ(page["X-Content-Type-Options"], "nosniff");
    EXPECT_EQ(Get("/app.js")["Content-Type"], "text/javascript; charset=utf-8");
    EXPECT_EQ(Get("/pictures/splash.png").body().substr(1, 3), "PNG");
    EXPECT_NE(Get("/HowToPlay.html").body().find("How To Play"), std::string::npos);

    // clang-format off
    const struct {
        std::string target;
        http::verb verb;
        http::status status;
    } refused[] = {
        {"/nope", http::verb::get, http::status::not_found},
        {"/../../etc/passwd", http::verb::get, http::status::not_found},
        {"/pictures/../app.js", http::verb::get, http::status::not_found},
        {"/", http::verb::post, http::status::method_not_allowed},
        {"/ws", http::verb::get, http::status::upgrade_required},
    };
    // clang-format on
    for (const auto& r : refused) EXPECT_EQ(Get(r.target, r.verb).result(), r.status) << r.target;

    EXPECT_EQ(Raw("GARBAGE\r\n\r\n").substr(0, 24), "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(Raw("GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(10000, 'a') + "\r\n\r\n").substr(0, 12),
              "HTTP/1.1 413");
    EXPECT_EQ(Get("/").result(), http::status::ok) << "the server survives malformed requests";
    EXPECT_EQ(Metric("sundertalk_refusals_total{reason=\"bad_request\"}"), "1");
}

TEST_F(WebServerTest, WebSocketsNeedTheServedOriginAndAToken) {
    Start();
    const auto upgrade = [&](const std::string& target, const std::string& origin) {
        return Raw("GET " + target + " HTTP/1.1\r\nHost: " + Host() + "\r\nOrigin: " + origin +
                   "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n")
            .substr(0, 12);
    };
    const std::string token = "/ws?token=" + Token('a') + "&new=1";
    EXPECT_EQ(upgrade(token, "http://elsewhere.example"), "HTTP/1.1 403");
    EXPECT_EQ(upgrade(token, "http://" + Host() + ".elsewhere.example"), "HTTP/1.1 403");
    EXPECT_EQ(upgrade(token, "null"), "HTTP/1.1 403");
    EXPECT_EQ(upgrade("/ws?token=short&new=1", "http://" + Host()), "HTTP/1.1 400");
    EXPECT_EQ(Metric("sundertalk_refusals_total{reason=\"origin\"}"), "3");
}

TEST_F(WebServerTest, PlaysAConversationAndResumesItAfterAReload) {
    Start();
    const std::string token = Token('1');
    {
        Page page(server->Port(), token, true);
        ASSERT_FALSE(page.error) << page.error.message();
        EXPECT_EQ(page.Next()["phase"], "loading");
        ASSERT_FALSE(page.Await("ready", 30s).is_null());
        page.Send({{"type", "play"}, {"me", "Ann\nie"}, {"partner", ""}});
        const json playing = page.Await("playing");
        EXPECT_EQ(playing["me"], "Annie");
        EXPECT_EQ(playing["partner"], "Bob");
        const json said = page.Await("line");
        ASSERT_EQ(said["who"], "system");
        // A paste longer than a line is refused whole, saying why, never cut.
        page.Send({{"type", "line"}, {"text", "hello " + std::string(400, 'x')}});
        const std::string refusal = page.Await("notice")["text"];
        EXPECT_NE(refusal.find("406 characters"), std::string::npos) << refusal;
        EXPECT_NE(refusal.find("Shorten it"), std::string::npos) << refusal;
        // The player's own line is shown as typed, with the page's number.
        const std::string typed = "hello \xe2\x80\xa6 \xe2\x9d\xa4\xf0\x9f\x98\x80";
        page.Send({{"type", "line"}, {"text", typed}, {"id", 7}});
        const json mine = page.Await("line");
        EXPECT_EQ(mine["who"], "player");
        EXPECT_EQ(mine["text"], typed);
        EXPECT_EQ(mine["id"], 7);
        EXPECT_EQ(page.Await("typing")["on"], true);
        const json reply = page.Await("line", 10s);
        EXPECT_EQ(reply["who"], "partner");
        EXPECT_FALSE(reply["text"].get<std::string>().empty());
    }
    // The page is gone; the same token brings the same conversation back.
    Page again(server->Port(), token, false);
    const json state = again.Next();
    EXPECT_EQ(state["type"], "state");
    EXPECT_EQ(state["phase"], "playing");
    EXPECT_EQ(state["me"], "Annie");
    ASSERT_GE(state["transcript"].size(), 3u);
    EXPECT_EQ(state["transcript"][1]["who"], "player");
    EXPECT_EQ(state["transcript"][1]["text"], "hello \xe2\x80\xa6 \xe2\x9d\xa4\xf0\x9f\x98\x80");
    // A second page with the token takes the conversation over.
    Page third(server->Port(), token, false);
    EXPECT_EQ(third.Next()["type"], "state");
    EXPECT_EQ(again.Await("replaced")["type"], "replaced");
    EXPECT_EQ(Metric("sundertalk_open_conversations"), "1");
}

TEST_F(WebServerTest, AFastSenderGetsOneTurnPerTickAndNoMore) {
    Start();
    Page page(server->Port(), Token('2'), true);
    ASSERT_FALSE(page.Await("ready", 30s).is_null());
    page.Send({{"type", "play"}});
    ASSERT_FALSE(page.Await("playing").is_null());
    const std::string before = Metric("sundertalk_turns_total");
    for (int i = 0; i < 20; ++i) page.Send({{"type", "line"}, {"text", "no " + std::to_string(i)}});
    const std::string notice = page.Await("notice")["text"];
    EXPECT_EQ(notice, "Too fast: that line was not sent. Wait a moment, then send it again.");
    std::this_thread::sleep_for(900ms);
    const long turns = std::stol(Metric("sundertalk_turns_total")) - std::stol(before);
    EXPECT_GE(turns, 1);
    EXPECT_LE(turns, 3) << "turns in 0.9 s for 20 lines";
    // A burst of twelve is taken; the rest of twenty at once are not.
    EXPECT_EQ(Metric("sundertalk_refusals_total{reason=\"flood\"}"), "8");
}

// A whole conversation typed at a person's pace, a line every 2 s whether he
// has answered or not, on a clock twenty times faster: every line reaches the
// transcript in order, the last ones typed as he ends it included, none is
// refused, and the ending carries its summary.
TEST_F(WebServerTest, NothingTypedAtAHumanPaceIsLostOrRefused) {
    web::Limits limits;
    limits.timeScale = 20;
    Start(limits);
    Page page(server->Port(), "", true);  // the server issues the token
    const json ready = page.Await("ready", 30s);
    ASSERT_FALSE(ready.is_null());
    const std::string token = ready["token"];
    EXPECT_TRUE(web::IsToken(token)) << token;
    page.Send({{"type", "play"}, {"partnerRole", "girlfriend"}});
    ASSERT_FALSE(page.Await("playing").is_null());
    const auto over = [&] { return Metric("sundertalk_conversations_ended_total{outcome=\"success\"}") != "0"; };
    std::vector<std::string> sent;
    for (const std::string& line : ReadScript()) {
        if (line.empty()) continue;
        if (over()) break;
        page.Send({{"type", "line"}, {"text", line}});
        sent.push_back(line);
        std::this_thread::sleep_for(100ms);
    }
    json ended;
    while (ended.is_null()) {
        const json message = page.Next(60s);
        if (message.is_null()) break;
        EXPECT_NE(message["type"], "notice") << message.dump();
        if (message["type"] == "ended") ended = message;
    }
    ASSERT_FALSE(ended.is_null());
    EXPECT_EQ(ended["outcome"], "success");
    const std::string summary = ended["ending"]["summary"];
    EXPECT_NE(summary.find("She "), std::string::npos) << summary;
    EXPECT_EQ(summary.find("tick"), std::string::npos) << summary;
    Page again(server->Port(), token, false);
    const json state = again.Next();
    std::vector<std::string> shown;
    for (const json& line : state["transcript"])
        if (line["who"] == "player") shown.push_back(line["text"]);
    EXPECT_EQ(shown, sent);
    EXPECT_EQ(state["ending"], ended["ending"]);
    EXPECT_EQ(Metric("sundertalk_refusals_total{reason=\"flood\"}"), "0");
}

// A page that goes away leaves its conversation reachable, but it counts
// against the address only for a grace, so reopening never locks one out.
TEST_F(WebServerTest, AClosedPageKeepsItsSeatOnlyForAGrace) {
    web::Limits limits;
    limits.maxPerAddress = 1;
    limits.detachedGrace = 300ms;
    limits.idleTimeout = 60s;
    Start(limits);
    std::string token;
    {
        Page gone(server->Port(), "", true);
        token = gone.Await("ready", 30s)["token"];
    }
    {
        Page early(server->Port(), "", true);
        EXPECT_EQ(early.Await("refused")["reason"], "per_address");
    }
    std::this_thread::sleep_for(1500ms);  // the grace and a sweep
    Page next(server->Port(), "", true);
    EXPECT_FALSE(next.Await("ready", 30s).is_null());
    // The first is still there for its page to come back to.
    Page back(server->Port(), token, false);
    EXPECT_EQ(back.Next()["phase"], "ready");
}

TEST_F(WebServerTest, BadFramesCloseOnlyTheirConnection) {
    Start();
    // clang-format off
    const struct {
        std::string bytes;
        bool text;
    } frames[] = {
        {std::string(5000, 'a'), true},  // over the frame limit
        {"bad \xff utf-8", true},        // not UTF-8: closed, as the protocol says
        {"{not json", true},
        {"[1,2,3]", true},
        {"binary", false},
    };
    // clang-format on
    for (const auto& frame : frames) {
        Page page(server->Port(), Token('3'), true);
        ASSERT_EQ(page.Next()["type"], "state");
        page.SendRaw(frame.bytes, frame.text);
        json message;
        while (!(message = page.Next(5s)).is_null()) {
        }
        EXPECT_TRUE(page.closed) << frame.bytes.substr(0, 20);
    }
    EXPECT_EQ(Metric("sundertalk_refusals_total{reason=\"too_big\"}"), "1");
    EXPECT_EQ(Get("/").result(), http::status::ok);
}

TEST_F(WebServerTest, LimitsRefuseWithAReasonAndFreeTheirPlaces) {
    web::Limits limits;
    limits.maxConversations = 3;
    limits.maxPerAddress = 2;
    Start(limits);
    Page first(server->Port(), Token('4'), true);
    Page second(server->Port(), Token('5'), true);
    ASSERT_EQ(first.Next()["type"], "state");
    ASSERT_EQ(second.Next()["type"], "state");
    Page third(server->Port(), Token('6'), true);
    const json refused = third.Next();
    EXPECT_EQ(refused["type"], "refused");
    EXPECT_EQ(refused["reason"], "per_address");
    // Quitting gives the place back.
    first.Send({{"type", "quit"}});
    EXPECT_EQ(first.Await("ended")["outcome"], "quit");
    Page fourth(server->Port(), Token('7'), true);
    EXPECT_EQ(fourth.Next()["type"], "state");
    EXPECT_EQ(Metric("sundertalk_refusals_total{reason=\"per_address\"}"), "1");
    EXPECT_EQ(Metric("sundertalk_open_conversations"), "2");
}

TEST_F(WebServerTest, AFullServerSaysComeBackLater) {
    web::Limits limits;
    limits.maxConversations = 1;
    Start(limits);
    Page first(server->Port(), Token('8'), true);
    ASSERT_EQ(first.Next()["type"], "state");
    Page second(server->Port(), Token('9'), true);
    const json refused = second.Next();
    EXPECT_EQ(refused["type"], "refused");
    EXPECT_EQ(refused["reason"], "full");
    EXPECT_EQ(Metric("sundertalk_refusals_total{reason=\"full\"}"), "1");
}

TEST_F(WebServerTest, IdleConversationsEndAndUnknownTokensAreToldSo) {
    web::Limits limits;
    limits.idleTimeout = 300ms;
    Start(limits);
    {
        Page page(server->Port(), Token('b'), true);
        ASSERT_EQ(page.Next()["type"], "state");
        // Untouched on its splash, it ends while the page looks on.
        EXPECT_EQ(page.Await("ended", 5s)["outcome"], "timeout");
    }
    {
        Page page(server->Port(), Token('c'), true);
        ASSERT_EQ(page.Next()["type"], "state");
    }
    std::this_thread::sleep_for(1500ms);
    Page late(server->Port(), Token('c'), false);
    EXPECT_EQ(late.Next()["type"], "expired");
    EXPECT_EQ(Metric("sundertalk_open_conversations"), "0");
    EXPECT_EQ(Metric("sundertalk_conversations_ended_total{outcome=\"timeout\"}"), "2");
}

TEST_F(WebServerTest, StoppingSaysGoodbyeToEveryPage) {
    Start();
    Page first(server->Port(), Token('d'), true);
    Page second(server->Port(), Token('e'), true);
    ASSERT_FALSE(first.Await("ready", 30s).is_null());
    ASSERT_EQ(second.Next()["type"], "state");
    server->Stop();
    EXPECT_EQ(first.Await("ended")["outcome"], "shutdown");
    EXPECT_EQ(second.Await("ended")["outcome"], "shutdown");
    runner.join();
    EXPECT_EQ(server->GetHub().metrics.openConversations.load(), 0);
}

}  // namespace
