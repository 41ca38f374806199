#include <kova/NWNInterface.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kPatience = 5s;

template <class Done>
bool WaitFor(Done done) {
    const auto deadline = Clock::now() + kPatience;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct RecordDeleter {
    void operator()(GameInfo* info) const { kova::ReleaseGameInfo(info); }
};
using Record = std::unique_ptr<GameInfo, RecordDeleter>;

// Reaches the queue only to learn how many records wait in it.
struct QueueProbe : NWNInterface {
    static size_t Queued() {
        const std::lock_guard<std::mutex> lock(gameInfoMutex);
        return incoming.size();
    }
};

// The game host's side on the loopback interface: accepts one link at a time,
// sends event lines, reads speak lines.
class FakeGameHost {
public:
    FakeGameHost() {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 4);
        socklen_t size = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~FakeGameHost() {
        CloseClient();
        close(listener);
    }

    bool Accept() {
        pollfd ready{listener, POLLIN, 0};
        if (poll(&ready, 1, 5000) != 1) return false;
        CloseClient();
        client = accept(listener, nullptr, nullptr);
        received.clear();
        const int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return client >= 0;
    }

    void Send(const std::string& bytes, size_t piece = 0) {
        if (piece == 0) piece = bytes.size();
        for (size_t at = 0; at < bytes.size(); at += piece)
            ASSERT_GT(send(client, bytes.data() + at, std::min(piece, bytes.size() - at), MSG_NOSIGNAL), 0);
    }

    // One line without its line feed, or "<timeout>" / "<closed>".
    std::string ReadLine() {
        for (;;) {
            const size_t end = received.find('\n');
            if (end != std::string::npos) {
                std::string line = received.substr(0, end);
                received.erase(0, end + 1);
                return line;
            }
            const int more = ReadSome();
            if (more == 0) return "<closed>";
            if (more < 0) return "<timeout>";
        }
    }

    // True once the link has closed its side (after any bytes still unread).
    bool SeesClosed() {
        for (;;) {
            const int more = ReadSome();
            if (more == 0) return true;
            if (more < 0) return false;
        }
    }

    void CloseClient() {
        if (client >= 0) close(client);
        client = -1;
    }

    int port = 0;

private:
    int ReadSome() {
        pollfd ready{client, POLLIN, 0};
        if (poll(&ready, 1, 5000) != 1) return -1;
        char block[1024];
        const ssize_t n = recv(client, block, sizeof block, 0);
        if (n <= 0) return 0;
        received.append(block, static_cast<size_t>(n));
        return 1;
    }

    int listener = -1;
    int client = -1;
    std::string received;
};

class NWNInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        link = NWNInterface::GetInstance();
        ASSERT_NE(link, nullptr);
    }
    void TearDown() override {
        if (NWNInterface::_singleton) NWNInterface::_singleton->Disconnect();
        NWNInterface::ReleaseAllInstances();
    }

    void ConnectToGame() {
        ASSERT_EQ(link->Connect(localhost, game.port), GameInterface::Ok);
        ASSERT_TRUE(game.Accept());
    }

    Record NextRecord() {
        GameInfo* info = nullptr;
        WaitFor([&] { return link->GetInfo(&info) == GameInterface::Ok; });
        return Record(info);
    }

    char localhost[16] = "localhost";
    FakeGameHost game;
    NWNInterface* link = nullptr;
};

struct Expected {
    const char* line;
    bool speech;
    const char* speaker;
    const char* emote;
    std::string utterance;
    bool attack;
    const char* attacker;
};

const std::string kLong(300, 'x');

const Expected kEvents[] = {
    {"speech#Bob#says#hello\n", true, "Bob", "says", "hello", false, ""},
    {"speech#Bob#says#hello\r\n", true, "Bob", "says", "hello", false, ""},
    {"\rspe\rech#Bob#sa\rys#hel\r\rlo\n", true, "Bob", "says", "hello", false, ""},
    {"attacked-by#Goblin\n", false, "", "", "", true, "Goblin"},
    {"speech\n", true, "", "", "", false, ""},
    {"speech##nods#\n", true, "", "nods", "", false, ""},
    {"speech#Ann#says#one#two\n", true, "Ann", "says", "one", false, ""},
    {"speechless#Ann#waves#hi\n", true, "Ann", "waves", "hi", false, ""},
    {"attacked-by-orcs#Orc\n", false, "", "", "", true, "Orc"},
    {"speec#Bob#says#hello\n", false, "", "", "", false, ""},
    {"attacked#Orc\n", false, "", "", "", false, ""},
    {"hello#there\n", false, "", "", "", false, ""},
    {"\n", false, "", "", "", false, ""},
    // 255 characters survive: 16 of the prefix, 239 of the text.
    {nullptr, true, "Bob", "says", std::string(239, 'x'), false, ""},
    {"speech#Cy#says#after the long one\n", true, "Cy", "says", "after the long one", false, ""},
};

std::string EventStream() {
    std::string stream;
    for (const Expected& e : kEvents) stream += e.line ? e.line : "speech#Bob#says#" + kLong + "\r\n";
    return stream;
}

void ExpectRecord(const Expected& want, const GameInfo* got) {
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(bool(got->hasSpeech), want.speech);
    EXPECT_EQ(bool(got->hasAttack), want.attack);
    EXPECT_EQ(got->hasSection3, 0);
    EXPECT_EQ(got->hasSection4, 0);
    if (want.speech) {
        EXPECT_STREQ(got->speaker, want.speaker);
        EXPECT_STREQ(got->emote, want.emote);
        EXPECT_EQ(got->utterance, want.utterance);
    }
    if (want.attack) {
        EXPECT_STREQ(got->attacker, want.attacker);
    }
}

TEST_F(NWNInterfaceTest, EveryReceivedLineBecomesOneRecordInOrder) {
    // Whole stream in one send, then in pieces that split lines and fields.
    for (size_t piece : {size_t(0), size_t(3)}) {
        SCOPED_TRACE("piece size " + std::to_string(piece));
        ConnectToGame();
        game.Send(EventStream(), piece);
        for (const Expected& want : kEvents) {
            SCOPED_TRACE(want.line ? want.line : "<long line>");
            ExpectRecord(want, NextRecord().get());
        }
        GameInfo* info = reinterpret_cast<GameInfo*>(1);
        EXPECT_EQ(link->GetInfo(&info), GameInterface::NoInfo);
        EXPECT_EQ(info, nullptr);
        link->Disconnect();
    }
}

TEST_F(NWNInterfaceTest, GetInfoOnEmptyQueueIsNoInfo) {
    GameInfo* info = nullptr;
    EXPECT_EQ(link->GetInfo(&info), GameInterface::NoInfo);
    ConnectToGame();
    EXPECT_EQ(link->GetInfo(&info), GameInterface::NoInfo);
    EXPECT_EQ(info, nullptr);
}

TEST_F(NWNInterfaceTest, EchoComesBeforeOlderQueuedEvents) {
    ConnectToGame();
    game.Send("speech#Bob#says#one\nattacked-by#Goblin\n");
    ASSERT_TRUE(WaitFor([] { return QueueProbe::Queued() == 2; }));

    char emote[] = "smiles", text[] = "hi there";
    EXPECT_EQ(link->PostSpeakCommand(emote, text), GameInterface::Ok);
    EXPECT_EQ(game.ReadLine(), "speak!#smiles#hi there");

    ExpectRecord({"", true, "", "smiles", "hi there", false, ""}, NextRecord().get());
    ExpectRecord({"", true, "Bob", "says", "one", false, ""}, NextRecord().get());
    ExpectRecord({"", false, "", "", "", true, "Goblin"}, NextRecord().get());
}

TEST_F(NWNInterfaceTest, SpeakLines) {
    const struct {
        const char* emote;
        std::string utterance;
        std::string wire;
    } cases[] = {
        {"says", "hello", "speak!##hello"},
        {"smiles", "hello", "speak!#smiles#hello"},
        {"saysx", "hello", "speak!#saysx#hello"},
        {"say", "hello", "speak!#say#hello"},
        {"", "hello", "speak!##hello"},
        {"says", "", "speak!##"},
        {"says", kLong, "speak!##" + std::string(255, 'x')},
    };
    ConnectToGame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wire.substr(0, 30));
        Record out(kova::NewGameInfo());
        out->hasSpeech = 1;
        kova::StoreText(out->speaker, "Orvel");   // never sent
        kova::StoreText(out->emote, c.emote);
        kova::StoreText(out->utterance, c.utterance.c_str());
        EXPECT_EQ(link->PostInfo(out.get()), GameInterface::Ok);
        EXPECT_EQ(game.ReadLine(), c.wire);
        Record echo = NextRecord();
        ASSERT_NE(echo, nullptr);
        EXPECT_STREQ(echo->speaker, "Orvel");
        EXPECT_EQ(echo->utterance, c.utterance.substr(0, 255));
    }
}

TEST_F(NWNInterfaceTest, OutputWithoutSpeechSendsNothing) {
    ConnectToGame();
    Record empty(kova::NewGameInfo());
    EXPECT_EQ(link->PostInfo(empty.get()), GameInterface::Ok);
    GameInfo* info = nullptr;
    EXPECT_EQ(link->GetInfo(&info), GameInterface::NoInfo);

    // Only speech is kept: an attack-only record is echoed as an empty record.
    Record attack(kova::NewGameInfo());
    attack->hasAttack = 1;
    kova::StoreText(attack->attacker, "Goblin");
    EXPECT_EQ(link->PostInfo(attack.get()), GameInterface::Ok);
    ExpectRecord({"", false, "", "", "", false, ""}, NextRecord().get());

    // The first bytes the game sees belong to the next spoken line.
    char emote[] = "says", text[] = "marker";
    EXPECT_EQ(link->PostSpeakCommand(emote, text), GameInterface::Ok);
    EXPECT_EQ(game.ReadLine(), "speak!##marker");
}

TEST_F(NWNInterfaceTest, ConnectFailures) {
    // A bound socket that does not listen refuses connections on its port.
    const int bound = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    getsockname(bound, reinterpret_cast<sockaddr*>(&address), &size);

    char invalid[] = "no-such-host.invalid";
    const struct {
        char* host;
        int port;
    } cases[] = {{localhost, ntohs(address.sin_port)}, {invalid, game.port}, {localhost, 0},
                 {localhost, 65536 + game.port}, {localhost, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        EXPECT_EQ(link->Connect(c.host, c.port), GameInterface::ConnectFailed);
        EXPECT_FALSE(link->IsConnected());
        EXPECT_FALSE(link->IsListening());
    }
    close(bound);

    // The link is still usable afterwards.
    ConnectToGame();
    EXPECT_TRUE(link->IsConnected());
}

TEST_F(NWNInterfaceTest, PeerClosingMidConversation) {
    ConnectToGame();
    char emote[] = "says", text[] = "are you there?";
    EXPECT_EQ(link->PostSpeakCommand(emote, text), GameInterface::Ok);
    EXPECT_EQ(game.ReadLine(), "speak!##are you there?");
    game.Send("speech#Bob#says#bye\n");
    game.CloseClient();

    ASSERT_TRUE(WaitFor([&] { return !link->IsListening(); }));
    EXPECT_TRUE(link->IsConnected());
    ASSERT_TRUE(WaitFor([&] { return link->PostSpeakCommand(emote, text) == GameInterface::Disconnected; }));

    // Every echo went to the front; the peer's last line waits behind them.
    std::vector<std::string> utterances;
    GameInfo* info = nullptr;
    while (link->GetInfo(&info) == GameInterface::Ok) {
        utterances.emplace_back(info->utterance);
        kova::ReleaseGameInfo(info);
    }
    ASSERT_FALSE(utterances.empty());
    EXPECT_EQ(utterances.back(), "bye");
    EXPECT_EQ(utterances.front(), "are you there?");

    EXPECT_EQ(link->Disconnect(), GameInterface::Ok);
    EXPECT_FALSE(link->IsConnected());
}

TEST_F(NWNInterfaceTest, DisconnectWakesTheBlockedListener) {
    ConnectToGame();
    game.Send("speech#Bob#says#unread\n");
    ASSERT_TRUE(WaitFor([] { return QueueProbe::Queued() == 1; }));
    // The listener now waits in a receive that no data will end.
    EXPECT_TRUE(link->IsListening());
    EXPECT_EQ(link->Disconnect(), GameInterface::Ok);
    EXPECT_FALSE(link->IsConnected());
    EXPECT_FALSE(link->IsListening());
    EXPECT_TRUE(game.SeesClosed());
    // The unread record is released with the instance.
    EXPECT_EQ(NWNInterface::ReleaseAllInstances(), GameInterface::Ok);
    EXPECT_EQ(NWNInterface::_singleton, nullptr);
    EXPECT_EQ(NWNInterface::ReleaseAllInstances(), GameInterface::Ok);
}

TEST_F(NWNInterfaceTest, ReleasingAConnectedLinkDisconnects) {
    ConnectToGame();
    EXPECT_EQ(NWNInterface::GetInstance(), link);
    EXPECT_EQ(NWNInterface::ReleaseAllInstances(), GameInterface::Ok);
    EXPECT_TRUE(game.SeesClosed());

    link = NWNInterface::GetInstance();
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->IsConnected());
    GameInfo* info = nullptr;
    EXPECT_EQ(link->GetInfo(&info), GameInterface::NoInfo);
}

TEST_F(NWNInterfaceTest, ConnectingAgainDropsTheOldConnection) {
    ConnectToGame();
    FakeGameHost second;
    ASSERT_EQ(link->Connect(localhost, second.port), GameInterface::Ok);
    ASSERT_TRUE(second.Accept());
    EXPECT_TRUE(game.SeesClosed());

    second.Send("speech#Bob#says#second\n");
    ExpectRecord({"", true, "Bob", "says", "second", false, ""}, NextRecord().get());
    char emote[] = "nods", text[] = "yes";
    EXPECT_EQ(link->PostSpeakCommand(emote, text), GameInterface::Ok);
    EXPECT_EQ(second.ReadLine(), "speak!#nods#yes");
}

}  // namespace
