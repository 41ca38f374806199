// sundertalk-web's server in-process on a loopback port: what it serves, what
// it refuses, and how conversations are opened, resumed, limited and ended.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "ContentIdentity.h"
#include "Lane.h"
#include "Server.h"
#include "Store.h"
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

// A lane runs its handlers one at a time in the order given, each on its
// pool, a hop next of all, and says when it has nothing left.
TEST(WebLane, KeepsOrderAcrossItsPools) {
    asio::thread_pool quick(1), heavy(1);
    const auto threadOf = [](asio::thread_pool& pool) {
        std::promise<std::thread::id> id;
        asio::post(pool, [&] { id.set_value(std::this_thread::get_id()); });
        return id.get_future().get();
    };
    const std::thread::id quickThread = threadOf(quick), heavyThread = threadOf(heavy);
    web::Lane::Busy busy;
    const auto lane = std::make_shared<web::Lane>(quick, heavy, busy);
    std::vector<std::pair<int, bool>> ran;  // (step, on the turn pool); the lane orders every access
    bool overlapped = false, running = false;
    const auto step = [&](int i) {
        overlapped |= running;
        running = true;
        ran.emplace_back(i, std::this_thread::get_id() == heavyThread);
        EXPECT_EQ(lane->OnHeavy(), std::this_thread::get_id() == heavyThread);
        EXPECT_TRUE(std::this_thread::get_id() == heavyThread || std::this_thread::get_id() == quickThread);
        running = false;
    };
    std::vector<std::pair<int, bool>> expected;
    for (int i = 0; i < 100; ++i) {
        const bool parses = i % 3 == 0;
        if (i % 5 == 1) {
            // A quick handler that finds it must parse: the hop runs before i + 1.
            lane->Post([&, i] {
                step(2 * i);
                lane->Hop([&, i] { step(2 * i + 1); });
            });
            expected.emplace_back(2 * i, false);
            expected.emplace_back(2 * i + 1, true);
        } else {
            lane->Post([&, i] { step(2 * i); }, parses);
            expected.emplace_back(2 * i, parses);
        }
    }
    busy.WaitIdle();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(ran, expected);
}

// A handler posted after the pools were joined (the journal's last saves
// are) never runs; it must not keep its owner, which holds the lane, alive.
TEST(WebLane, LetsGoOfWhatItHoldsWhenItsPoolsEndFirst) {
    struct Owner {
        std::shared_ptr<web::Lane> lane;
    };
    web::Lane::Busy busy;
    std::vector<std::weak_ptr<Owner>> left;
    {
        asio::thread_pool quick(1), heavy(1);
        quick.join();
        heavy.join();
        for (const bool parses : {false, true}) {
            auto owner = std::make_shared<Owner>();
            owner->lane = std::make_shared<web::Lane>(quick, heavy, busy);
            owner->lane->Post([owner] { ADD_FAILURE() << "ran on a joined pool"; }, parses);
            left.push_back(owner);
        }
    }
    for (const auto& owner : left) EXPECT_TRUE(owner.expired());
}

TEST(WebText, NamesAndTokens) {
    EXPECT_TRUE(web::ConstantTimeEqual("0123", "0123"));
    EXPECT_FALSE(web::ConstantTimeEqual("0123", "0124"));
    EXPECT_FALSE(web::ConstantTimeEqual("0123", "012"));
    const std::string drawn = web::DrawToken();
    EXPECT_TRUE(web::IsToken(drawn));
    EXPECT_NE(drawn, web::DrawToken());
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
    // Keeps the (one) turn thread busy until the promise returned is set.
    std::promise<void> HoldTheTurnThread() {
        std::promise<void> busy;
        std::promise<void> release;
        asio::post(server->GetHub().turns, [&busy, go = release.get_future()]() mutable {
            busy.set_value();
            go.wait();
        });
        busy.get_future().wait();
        return release;
    }

    void Start(web::Limits limits = {}, std::size_t threads = 2, web::ServerOptions options = {}) {
        options.port = 0;
        options.threads = threads;
        limits.fixedSeed = 4;
        options.limits = limits;
        server.emplace(options, log);
        std::promise<void> returned;
        ran = returned.get_future();
        runner = std::thread([this, returned = std::move(returned)]() mutable {
            server->Run();
            returned.set_value();
        });
    }
    void TearDown() override {
        if (server) server->Stop();
        if (runner.joinable()) runner.join();
        // The turn threads may still be ending conversations, which log: the
        // server goes, and its threads with it, before the log is closed.
        server.reset();
        if (HasFailure()) std::fprintf(stderr, "%s", LogText().c_str());
        std::fclose(logFile);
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
    // Stops at `enough` bytes, for an answer that leaves the connection open.
    std::string Raw(const std::string& bytes, const char* from = "127.0.0.1", std::size_t enough = std::string::npos) {
        asio::io_context io;
        tcp::socket socket(io);
        socket.open(tcp::v4());
        socket.bind(tcp::endpoint(asio::ip::make_address(from), 0));
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server->Port()));
        beast::error_code error;
        asio::write(socket, asio::buffer(bytes), error);  // a refused connection may be closed already
        std::string reply;
        char chunk[4096];
        while (!error && reply.size() < enough) {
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

    // The log, to read back; copied to stderr when a test fails.
    // The file stays locked throughout, so that a line the server logs
    // meanwhile is written at the end, not where the reading has got to.
    std::string LogText() const {
        flockfile(logFile);
        std::fflush(logFile);
        std::string text;
        char chunk[4096];
        std::rewind(logFile);
        for (std::size_t n = 0; (n = std::fread(chunk, 1, sizeof chunk, logFile)) > 0;) text.append(chunk, n);
        std::fseek(logFile, 0, SEEK_END);
        funlockfile(logFile);
        return text;
    }

    std::FILE* logFile = std::tmpfile();
    web::Log log{logFile};
    std::optional<web::Server> server;
    std::thread runner;
    std::future<void> ran;  // ready once Run has returned
};

// One page's WebSocket, with reads that give up after a while. An empty
// token with `create` asks for a new conversation as the page does; the
// page's socket is bound to `from`, any loopback address.
class Page {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;
    Page(unsigned short port, const std::string& token, bool create, const std::string& origin = "",
         const char* from = "127.0.0.1", Headers headers = {})
        : ws(io) {
        tcp::socket& socket = ws.next_layer();
        socket.open(tcp::v4());
        socket.bind(tcp::endpoint(asio::ip::make_address(from), 0));
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        const std::string host = "127.0.0.1:" + std::to_string(port);
        const std::string origin_ = origin.empty() ? "http://" + host : origin;
        ws.set_option(websocket::stream_base::decorator([origin_, headers](websocket::request_type& request) {
            request.set(http::field::origin, origin_);
            for (const auto& [name, value] : headers) request.insert(name, value);
        }));
        const std::string target =
            create ? "/ws?new=1" + (token.empty() ? "" : "&token=" + token) : "/ws?token=" + token;
        ws.handshake(response, host, target, error);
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

// A page served under another name (a DNS name rebound to loopback) must
// reach nothing: its Host is refused, and so is an Origin that is not ours.
TEST_F(WebServerTest, OnlyAllowedHostsAndOriginsAreServed) {
    web::ServerOptions options;
    options.allowedHosts = {"play.test", "127.0.0.1"};  // "127.0.0.1": any port
    Start({}, 2, options);
    const auto ask = [&](const std::string& target, const std::string& host, const std::string& origin) {
        return Raw("GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nOrigin: " + origin +
                       "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
                   "127.0.0.1", 12)
            .substr(0, 12);
    };
    const std::string page = "http://" + Host();
    // clang-format off
    const struct {
        std::string target, host, origin, status;
    } cases[] = {
        {"/ws?new=1", "attacker.example", "http://attacker.example", "HTTP/1.1 421"},
        {"/", "attacker.example:" + std::to_string(server->Port()), page, "HTTP/1.1 421"},
        {"/ws?new=1", "localhost:" + std::to_string(server->Port()), page, "HTTP/1.1 421"},  // not listed here
        {"/ws?new=1", Host(), "http://attacker.example", "HTTP/1.1 403"},
        {"/ws?new=1", Host(), page + ".elsewhere.example", "HTTP/1.1 403"},
        {"/ws?new=1", Host(), "null", "HTTP/1.1 403"},
        {"/ws?token=short", Host(), page, "HTTP/1.1 400"},
        {"/ws?new=1", "PLAY.test", "https://play.test", "HTTP/1.1 101"},
        {"/ws?new=1", Host(), page, "HTTP/1.1 101"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(ask(c.target, c.host, c.origin), c.status) << c.host << " " << c.origin;
    const std::string bare = Raw("GET / HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(bare.substr(0, 12), "HTTP/1.1 400") << "HTTP/1.1 without a Host";
    EXPECT_EQ(Metric("sundertalk_refusals_total{reason=\"origin\"}"), "3");
    EXPECT_EQ(Metric("sundertalk_refusals_total{reason=\"host\"}"), "4");
}

TEST(WebHosts, DefaultsAndPorts) {
    const std::vector<std::string> allowed = {"127.0.0.1:8080", "localhost:8080", "[::1]:8080", "play.test"};
    EXPECT_TRUE(web::HostAllowed("LocalHost:8080", allowed));
    EXPECT_TRUE(web::HostAllowed("[::1]:8080", allowed));
    EXPECT_TRUE(web::HostAllowed("play.test:443", allowed));
    EXPECT_TRUE(web::HostAllowed("play.test", allowed));
    EXPECT_FALSE(web::HostAllowed("127.0.0.1:8081", allowed));
    EXPECT_FALSE(web::HostAllowed("127.0.0.1", allowed));
    EXPECT_FALSE(web::HostAllowed("[::1]", allowed));
    EXPECT_FALSE(web::HostAllowed("play.test.attacker.example", allowed));
    EXPECT_FALSE(web::HostAllowed("", allowed));
    EXPECT_TRUE(web::OriginAllowed("https://play.test", allowed));
    EXPECT_FALSE(web::OriginAllowed("ftp://play.test", allowed));
    EXPECT_FALSE(web::OriginAllowed("http://", allowed));
}

TEST_F(WebServerTest, PlaysAConversationAndResumesItAfterAReload) {
    Start();
    std::string token;
    {
        // A token the client proposes (a weak one) is never the conversation's.
        Page page(server->Port(), Token('0'), true);
        ASSERT_FALSE(page.error) << page.error.message();
        EXPECT_EQ(page.Next()["phase"], "loading");
        const json ready = page.Await("ready", 30s);
        ASSERT_FALSE(ready.is_null());
        token = ready.value("token", "");
        EXPECT_TRUE(web::IsToken(token)) << ready.dump();
        EXPECT_NE(token, Token('0'));
        EXPECT_EQ(page.response["Sundertalk-Token"], token) << "for a proxy's stick table";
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
    EXPECT_EQ(Page(server->Port(), Token('0'), false).Next()["type"], "expired");
    // The page is gone; the same token brings the same conversation back, from any address.
    Page again(server->Port(), token, false, "", "127.0.0.2");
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
    EXPECT_NE(LogText().find(" reattached conversation=1 address=127.0.0.2 first=127.0.0.1"), std::string::npos);
}

TEST_F(WebServerTest, AFastSenderGetsOneTurnPerTickAndNoMore) {
    Start();
    Page page(server->Port(), "", true);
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
    EXPECT_EQ(Metric("sundertalk_parser_backstops_total"), "0") << "no chat line comes near the parser's backstop";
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
        Page page(server->Port(), "", true);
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
    Page first(server->Port(), "", true);
    Page second(server->Port(), "", true);
    ASSERT_EQ(first.Next()["type"], "state");
    ASSERT_EQ(second.Next()["type"], "state");
    Page third(server->Port(), "", true);
    const json refused = third.Next();
    EXPECT_EQ(refused["type"], "refused");
    EXPECT_EQ(refused["reason"], "per_address");
    // Quitting gives the place back.
    first.Send({{"type", "quit"}});
    EXPECT_EQ(first.Await("ended")["outcome"], "quit");
    Page fourth(server->Port(), "", true);
    EXPECT_EQ(fourth.Next()["type"], "state");
    EXPECT_EQ(Metric("sundertalk_refusals_total{reason=\"per_address\"}"), "1");
    EXPECT_EQ(Metric("sundertalk_open_conversations"), "2");
}

TEST_F(WebServerTest, AFullServerSaysComeBackLater) {
    web::Limits limits;
    limits.maxConversations = 1;
    Start(limits);
    Page first(server->Port(), "", true);
    ASSERT_EQ(first.Next()["type"], "state");
    Page second(server->Port(), "", true);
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
        Page page(server->Port(), "", true);
        ASSERT_EQ(page.Next()["type"], "state");
        // Untouched on its splash, it ends while the page looks on.
        EXPECT_EQ(page.Await("ended", 5s)["outcome"], "timeout");
    }
    std::string token;
    {
        Page page(server->Port(), "", true);
        ASSERT_EQ(page.Next()["type"], "state");
        token = page.Await("ready", 30s).value("token", "");
    }
    std::this_thread::sleep_for(1500ms);
    Page late(server->Port(), token, false);
    EXPECT_EQ(late.Next()["type"], "expired");
    EXPECT_EQ(Metric("sundertalk_open_conversations"), "0");
    EXPECT_EQ(Metric("sundertalk_conversations_ended_total{outcome=\"timeout\"}"), "2");
}

TEST_F(WebServerTest, StoppingSaysGoodbyeToEveryPage) {
    Start();
    Page first(server->Port(), "", true);
    Page second(server->Port(), "", true);
    ASSERT_FALSE(first.Await("ready", 30s).is_null());
    ASSERT_EQ(second.Next()["type"], "state");
    server->Stop();
    EXPECT_EQ(first.Await("ended")["outcome"], "shutdown");
    EXPECT_EQ(second.Await("ended")["outcome"], "shutdown");
    runner.join();
    EXPECT_EQ(server->GetHub().metrics.openConversations.load(), 0);
}

// Behind a proxy the address is the one the proxy appended: what the client
// wrote before it (its own X-Forwarded-For, in a field of its own or in the
// same field) is not believed, and only a trusted peer is asked at all.
TEST(WebAddresses, TheTrustedProxysEntryWins) {
    const std::vector<web::Network> trusted = {*web::ParseNetwork("127.0.0.1/32"), *web::ParseNetwork("::1")};
    const auto at = [](const char* text) { return asio::ip::make_address(text); };
    // clang-format off
    const struct {
        const char* peer;
        std::vector<std::string_view> forwarded;
        bool behind;
        const char* address;
    } cases[] = {
        {"127.0.0.1", {"forged-1", "127.0.0.9"}, true, "127.0.0.9"},          // the proxy's own field comes last
        {"127.0.0.1", {"127.0.0.7, 127.0.0.9 "}, true, "127.0.0.9"},          // appended to the client's
        {"127.0.0.1", {"127.0.0.9"}, false, "127.0.0.1"},                     // not behind a proxy
        {"127.0.0.3", {"127.0.0.9"}, true, "127.0.0.3"},                      // a peer that is no trusted proxy
        {"::ffff:127.0.0.1", {"::1"}, true, "::1"},
        {"127.0.0.1", {"x conversation=1 outcome=success"}, true, "127.0.0.1"},  // no address: the proxy's
        {"127.0.0.1", {}, true, "127.0.0.1"},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(web::ClientAddress(at(c.peer), c.forwarded, c.behind, trusted), c.address) << c.peer;
    EXPECT_FALSE(web::ParseNetwork("999.1.1.1"));
    EXPECT_FALSE(web::ParseNetwork("127.0.0.0/33"));
    EXPECT_FALSE(web::ParseNetwork("127.0.0.0/"));
    EXPECT_TRUE(web::ParseNetwork("127.0.0.0/8")->Contains(at("127.1.2.3")));
    EXPECT_FALSE(web::ParseNetwork("127.0.0.0/8")->Contains(at("::1")));
    EXPECT_TRUE(web::ParseNetwork("::/0")->Contains(at("::1")));

    // clang-format off
    const std::pair<std::string_view, std::string_view> logged[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"::1", "::1"},
        {"x conversation=1 outcome=success", "\"x conversation=1 outcome=success\""},
        {"a\"b\\c\nd\xff", "\"a\\\"b\\\\c\\x0ad\\xff\""},
        {"", "\"\""},
    };
    // clang-format on
    for (const auto& [value, expected] : logged) EXPECT_EQ(web::LogValue(value), expected);
}

TEST_F(WebServerTest, BehindAProxyAForgedAddressCountsForNothing) {
    web::ServerOptions options;
    options.behindProxy = true;
    web::Limits limits;
    limits.maxPerAddress = 2;
    Start(limits, 2, options);
    std::vector<std::string> first;
    for (int i = 0; i < 3; ++i) {
        const Page::Headers forged = {{"X-Forwarded-For", "forged-" + std::to_string(i)},
                                      {"X-Forwarded-For", "127.0.0.9"}};
        Page page(server->Port(), "", true, "", "127.0.0.1", forged);
        first.push_back(page.Next()["type"]);
    }
    EXPECT_EQ(first, (std::vector<std::string>{"state", "state", "refused"}));
    const std::string text = LogText();
    EXPECT_NE(text.find(" opened conversation=1 address=127.0.0.9 "), std::string::npos) << text;
    EXPECT_EQ(text.find("forged"), std::string::npos) << text;
}

// A stop ends every conversation and is done within the grace even when no
// page reads what it is sent: each socket is closed under its page.
TEST_F(WebServerTest, AStopDoesNotWaitForPagesThatReadNothing) {
    web::ServerOptions options;
    options.closeGrace = 300ms;
    Start({}, 2, options);
    std::vector<std::unique_ptr<Page>> pages;
    for (int i = 0; i < 3; ++i) {
        pages.push_back(std::make_unique<Page>(server->Port(), "", true));
        ASSERT_EQ(pages.back()->Next()["type"], "state");
    }
    const auto start = std::chrono::steady_clock::now();
    server->Stop();
    runner.join();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 2500ms) << "the close handshake would wait far longer";
    EXPECT_EQ(server->GetHub().metrics.openConversations.load(), 0);
    EXPECT_EQ(server->GetHub().metrics.conversationsEnded[static_cast<int>(web::Outcome::Shutdown)].load(), 3u);
}

// A page that leaves while the turn thread is busy: its conversation lets it
// go only when the turn is done, by which time the network threads may have
// ended and the server be on its way out; the page then takes itself off the
// server's books on the turn thread while the server is destroyed.
TEST_F(WebServerTest, APageLetGoWhileTheServerIsDestroyedLeavesItWhole) {
    web::ServerOptions options;
    options.closeGrace = 50ms;
    Start({}, 1, options);
    Page page(server->Port(), "", true);
    ASSERT_FALSE(page.Await("ready", 30s).is_null());

    std::promise<void> release = HoldTheTurnThread();
    beast::error_code ignored;
    page.ws.close(websocket::close_code::going_away, ignored);
    Get("/metrics");  // the one network thread has seen the page go
    server->Stop();
    runner.join();
    release.set_value();
    server.reset();
}

// A stop while the turn thread is busy: the page's conversation cannot say
// goodbye or let the page go yet, and the page either waits or has left.
// The network threads are done once the page has had its grace (its stream's
// keep-alive timer would hold them for half the idle timeout), and the
// conversation still ends when the turn thread is free.
TEST_F(WebServerTest, AStopWithATurnThreadBusyIsDoneWithinThePagesGrace) {
    // A page that has left needs no grace.
    for (const auto& [leaves, grace] : {std::pair{false, 200ms}, std::pair{true, 10000ms}}) {
        SCOPED_TRACE(leaves ? "the page has left" : "the page stays");
        web::ServerOptions options;
        options.closeGrace = grace;
        Start({}, 1, options);
        Page page(server->Port(), "", true);
        ASSERT_FALSE(page.Await("ready", 30s).is_null());

        std::promise<void> release = HoldTheTurnThread();
        if (leaves) {
            beast::error_code ignored;
            page.ws.close(websocket::close_code::going_away, ignored);
            Get("/metrics");  // the one network thread has seen the page go
        }
        server->Stop();
        EXPECT_EQ(ran.wait_for(1500ms), std::future_status::ready);
        release.set_value();
        runner.join();
        const auto& ended = server->GetHub().metrics.conversationsEnded[static_cast<int>(web::Outcome::Shutdown)];
        for (int i = 0; i < 500 && ended.load() == 0; ++i) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(ended.load(), 1u);
        server.reset();
    }
}

// A parse held up on the turn thread holds up only the ticks that parse:
// silent ticks go on beside it, and the line's tick runs once it is free.
TEST_F(WebServerTest, SilentTicksGoOnWhileTheTurnThreadIsBusy) {
    web::Limits limits;
    limits.timeScale = 20;
    Start(limits, 1);
    Page page(server->Port(), "", true);
    ASSERT_FALSE(page.Await("ready", 30s).is_null());
    page.Send({{"type", "play"}});
    ASSERT_FALSE(page.Await("playing").is_null());
    std::promise<void> release = HoldTheTurnThread();
    const auto turns = [&] { return std::stol(Metric("sundertalk_turns_total")); };
    const long before = turns();
    std::this_thread::sleep_for(1s);  // 20 s of the game's clock
    EXPECT_GT(turns(), before) << "no silent tick while the turn thread was busy";

    page.Send({{"type", "line"}, {"text", "hello"}});
    std::this_thread::sleep_for(300ms);
    const long waiting = turns();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(turns(), waiting) << "the line's tick ran without the turn thread, or silent ticks overtook it";
    release.set_value();
    json said;
    while (!(said = page.Await("line")).is_null() && said["who"] != "player") {
    }
    ASSERT_FALSE(said.is_null());
    EXPECT_EQ(said["text"], "hello");
}

// Slow connections from one address take its own places only, and a request
// that never completes is cut.
TEST_F(WebServerTest, ConnectionsAreLimitedPerAddressAndRequestsHaveADeadline) {
    web::ServerOptions options;
    options.maxConnectionsPerAddress = 3;
    options.requestTimeout = 300ms;
    Start({}, 2, options);
    const std::string get = "GET / HTTP/1.1\r\nHost: " + Host() + "\r\nConnection: close\r\n\r\n";
    asio::io_context io;
    std::vector<tcp::socket> slow;
    for (int i = 0; i < 3; ++i) {
        slow.emplace_back(io);
        slow.back().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server->Port()));
        asio::write(slow.back(), asio::buffer(std::string("GET / HTTP/1.1\r\nHost: ")));
    }
    std::this_thread::sleep_for(50ms);  // accepted
    EXPECT_EQ(Raw(get), "") << "a fourth connection from the address is closed at once";
    EXPECT_EQ(Raw(get, "127.0.0.2").substr(0, 12), "HTTP/1.1 200") << "another address is served";
    // The slow ones are cut at the deadline, which gives their places back.
    for (tcp::socket& socket : slow) {
        beast::error_code error;
        char byte = 0;
        bool done = false;
        socket.async_read_some(asio::buffer(&byte, 1), [&](beast::error_code e, std::size_t) {
            error = e;
            done = true;
        });
        io.restart();
        io.run_for(5s);
        EXPECT_TRUE(done) << "still open after 5 s";
        EXPECT_TRUE(error) << "closed without an answer";
        if (!done) socket.close();
    }
    io.restart();
    io.run();
    EXPECT_EQ(Raw(get).substr(0, 12), "HTTP/1.1 200");
    EXPECT_EQ(Metric("sundertalk_refusals_total{reason=\"connections\"}"), "1");
}

// HEAD gives GET's headers and no body, so a pipelined request after it is
// answered from the right byte.
TEST_F(WebServerTest, HeadSendsHeadersOnly) {
    Start();
    const std::string length(Get("/")[http::field::content_length]);
    const std::string reply = Raw("HEAD / HTTP/1.1\r\nHost: " + Host() +
                                  "\r\n\r\nGET /nope HTTP/1.1\r\nHost: " + Host() + "\r\nConnection: close\r\n\r\n");
    const auto end = reply.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << reply;
    EXPECT_NE(reply.substr(0, end).find("Content-Length: " + length), std::string::npos) << reply.substr(0, end);
    EXPECT_EQ(reply.substr(end + 4, 12), "HTTP/1.1 404");
}

// Opening and quitting conversations as fast as it can, one address gets a
// few engines built and then waits; an ended conversation is gone as soon as
// no page shows it.
TEST_F(WebServerTest, EngineBuildsAreRationedPerAddressAndEndedConversationsAreForgotten) {
    web::Limits limits;
    limits.buildBurst = 3;
    limits.buildsPerSecond = 0.1;
    Start(limits);
    std::vector<std::string> outcomes;
    std::string quitToken;
    for (int i = 0; i < 4; ++i) {
        Page page(server->Port(), "", true);
        const json first = page.Next();
        if (first["type"] != "state") {
            outcomes.push_back(first.value("reason", first.dump()));
            continue;
        }
        quitToken = page.Await("ready", 30s).value("token", "");
        page.Send({{"type", "quit"}});
        outcomes.push_back(page.Await("ended").value("outcome", "none"));
    }
    EXPECT_EQ(outcomes, (std::vector<std::string>{"quit", "quit", "quit", "too_fast"}));
    // Its page gone, the ended conversation is gone too (once the server has seen the page close).
    std::string last;
    for (int i = 0; i < 50 && last != "expired"; ++i) {
        std::this_thread::sleep_for(20ms);
        last = Page(server->Port(), quitToken, false).Next().value("type", "");
    }
    EXPECT_EQ(last, "expired");
    Page other(server->Port(), "", true, "", "127.0.0.2");
    EXPECT_EQ(other.Next()["type"], "state");
    EXPECT_EQ(Metric("sundertalk_open_conversations"), "1");
    EXPECT_EQ(Metric("sundertalk_refusals_total{reason=\"too_fast\"}"), "1");
}

// A restart brings every page back at once: the resumes keep to the limits
// of new conversations. Past an address's builds they wait their turn, told
// so; one that would wait too long, or one over the address's conversations,
// is refused with a retry, so that the page keeps its token.
TEST_F(WebServerTest, ResumesKeepToTheBuildAndAddressLimits) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("web-resume-limits-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto kept = store::OpenStore((folder / "conversations.sqlite").string());
    std::vector<store::ConversationRecord> records(5);
    std::vector<const store::ConversationRecord*> batch;
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].token = Token(static_cast<char>('a' + i));
        records[i].seed = 4;
        records[i].created = records[i].updated = store::UnixNow();
        records[i].AddEvent(store::Event::Play);
        records[i].AddTick("hello", "hello", 1);
        records[i].AddTick("");
        batch.push_back(&records[i]);
    }
    std::vector<std::string> lost;
    kept->Save(batch, "test", lost);

    web::Limits limits;
    limits.buildBurst = 1;
    limits.buildsPerSecond = 2;  // one build each 500 ms past the first
    limits.longestResumeWait = 1200ms;
    limits.maxPerAddress = 4;
    web::ServerOptions options;
    options.store = kept.get();
    Start(limits, 2, options);
    struct Case {
        const char* refusal;  // or nothing: resumed
        bool told;            // waited for its build, and the page was told
    };
    // All from one address, at once.
    const Case cases[] = {
        {nullptr, false},
        {nullptr, true},
        {nullptr, true},      // built at once, in 0.5 s, in 1 s
        {"too_fast", false},  // its build would come 1.5 s on
    };
    std::vector<std::unique_ptr<Page>> pages;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        pages.push_back(std::make_unique<Page>(server->Port(), records[i].token, false));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const json first = pages[i]->Next();
        if (cases[i].refusal) {
            EXPECT_EQ(first, (json{{"type", "refused"}, {"reason", cases[i].refusal}, {"retry", true}}));
            continue;
        }
        EXPECT_EQ(first["phase"], "loading");
        const json next = pages[i]->Next(10s);
        if (cases[i].told) {
            EXPECT_EQ(next["type"], "notice");
            EXPECT_NE(next.value("text", "").find("coming back at once"), std::string::npos) << next.dump();
            EXPECT_EQ(pages[i]->Await("state", 10s)["phase"], "playing");
        } else {
            EXPECT_EQ(next["phase"], "playing") << next.dump();
        }
    }
    // A refused conversation is still kept: it comes back once there is room,
    // and then the address has its four.
    Page later(server->Port(), records[3].token, false);
    EXPECT_EQ(later.Await("state", 10s)["phase"], "loading");
    EXPECT_EQ(later.Await("state", 10s)["phase"], "playing");
    EXPECT_EQ(Page(server->Port(), records[4].token, false).Next(),
              (json{{"type", "refused"}, {"reason", "per_address"}, {"retry", true}}));
    EXPECT_EQ(Metric("sundertalk_conversations_resumed_total"), "4");
    EXPECT_EQ(Metric("sundertalk_refusals_total{reason=\"too_fast\"}"), "1");
    EXPECT_EQ(Metric("sundertalk_refusals_total{reason=\"per_address\"}"), "1");
    server->Stop();
    runner.join();
    server.reset();
    std::filesystem::remove_all(folder);
}

// A stored conversation is taken up only by the character it was played
// with (or by any, for a record older than the content's identity); on other
// content it is refused, saying why, and left in the store as it was.
TEST_F(WebServerTest, AConversationPlayedWithOtherContentIsNotResumed) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("web-resume-content-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto kept = store::OpenStore((folder / "conversations.sqlite").string());
    const struct {
        std::string content;
        bool resumed;
    } cases[] = {
        {kova::tool::ContentIdentity(""), true},
        {"", true},
        {"fnv1a64:0000000000000000", false},
    };
    std::vector<store::ConversationRecord> records(std::size(cases));
    std::vector<const store::ConversationRecord*> batch;
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].token = Token(static_cast<char>('a' + i));
        records[i].seed = 4;
        records[i].content = cases[i].content;
        records[i].created = records[i].updated = store::UnixNow();
        records[i].AddEvent(store::Event::Play);
        records[i].AddTick("hello", "hello", 1);
        batch.push_back(&records[i]);
    }
    std::vector<std::string> lost;
    kept->Save(batch, "test", lost);
    web::ServerOptions options;
    options.store = kept.get();
    Start({}, 2, options);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        Page page(server->Port(), records[i].token, false);
        EXPECT_EQ(page.Next()["phase"], "loading");
        const json answer = page.Next(10s);
        if (cases[i].resumed) {
            EXPECT_EQ(answer["phase"], "playing") << answer.dump();
        } else {
            EXPECT_EQ(answer, (json{{"type", "refused"}, {"reason", "content"}}));
            EXPECT_NE(LogText().find("refused reason=content"), std::string::npos);
        }
    }
    server->Stop();
    runner.join();
    server.reset();
    EXPECT_EQ(kept->Load(records[2].token), records[2]);
    std::filesystem::remove_all(folder);
}

}  // namespace
