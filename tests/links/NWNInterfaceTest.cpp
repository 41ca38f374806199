/*
 * Runs the link against game hosts on the loopback interface and checks what crosses the socket
 * and what the caller gets back. Lines the fake host sends come out of GetInfo as records. A
 * spoken line posted by the caller goes out on the wire and is also put at the front of the same
 * queue as an echo. Records arrive asynchronously, so the tests poll with WaitFor before they
 * assert on queue size, listening state or the next record. The link is a process-wide singleton,
 * which the fixture fetches before a test and disconnects and releases after it.
 */
#include <kova/NWNInterface.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeer.h"
#include "links/NWNWire.h"

using namespace kova;

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using kova::test::FakeGameHost;
using kova::test::FullQueueListener;
using kova::test::RefusingPort;
using kova::test::WaitFor;

// Lets a unique_ptr own a GameInfo, so a record goes back through ReleaseGameInfo even when a
// failed ASSERT leaves the test early.
struct RecordDeleter {
    void operator()(GameInfo* info) const { kova::ReleaseGameInfo(info); }
};
using Record = std::unique_ptr<GameInfo, RecordDeleter>;

// Reaches the link's connection only to learn how many records wait in it.
struct QueueProbe : NWNInterface {
    // Naming the member through the derived class satisfies the access check, yet the resulting
    // pointer has type "member of NWNInterface" and so applies to the singleton, which is not a
    // QueueProbe. _singleton is dereferenced unchecked, so an instance must exist when this is
    // called.
    static size_t Queued() { return (_singleton->*(&QueueProbe::wire))->Queued(); }
};

class NWNInterfaceTest : public ::testing::Test {
protected:
    // An ASSERT that fails here makes GoogleTest skip the test body, so the tests use link without
    // a null check. TearDown still runs.
    void SetUp() override {
        link = NWNInterface::GetInstance();
        ASSERT_NE(link, nullptr);
    }
    void TearDown() override {
        // Goes through _singleton rather than link because some tests release the instance
        // themselves, which leaves link dangling. The fixture's game is destroyed after TearDown,
        // so the link is disconnected while its peer still exists.
        if (NWNInterface::_singleton) NWNInterface::_singleton->Disconnect();
        NWNInterface::ReleaseAllInstances();
    }

    // Connect can return before Accept is called, since the kernel completes the handshake into
    // the listen queue; that is why one thread can play both sides. A failed ASSERT here returns
    // from this helper alone, and the calling test goes on.
    void ConnectToGame() {
        ASSERT_EQ(link->Connect(localhost, game.port), GameInterface::Ok);
        ASSERT_TRUE(game.Accept());
    }

    // Waits up to WaitFor's ten seconds for a record and hands its ownership to the caller. On
    // timeout info is still whatever GetInfo left in it, which callers check for null before they
    // read any field.
    Record NextRecord() {
        GameInfo* info = nullptr;
        WaitFor([&] { return link->GetInfo(&info) == GameInterface::Ok; });
        return Record(info);
    }

    char localhost[16] = "localhost";
    FakeGameHost game;
    NWNInterface* link = nullptr;
};

// What one input line should turn into. Tests that build an Expected by hand leave line empty,
// because ExpectRecord does not look at it.
struct Expected {
    std::string line;  // "" for the long line
    bool speech;
    const char* speaker;
    const char* emote;
    std::string utterance;
    bool attack;
    const char* attacker;
};

// Longer than the 255 characters that a line or an utterance keeps, so it exercises the cut in
// both directions.
const std::string kLong(300, 'x');

// clang-format off
const Expected kEvents[] = {
    {"speech#Bob#says#hello\n", true, "Bob", "says", "hello", false, ""},
    {"speech#Bob#says#hello\r\n", true, "Bob", "says", "hello", false, ""},
    {"\rspe\rech#Bob#sa\rys#hel\r\rlo\n", true, "Bob", "says", "hello", false, ""},
    // A NUL carries nothing, like a carriage return; it must not cut the line.
    {"spe\0ech#Bob#sa\0ys#hel\0lo\n"s, true, "Bob", "says", "hello", false, ""},
    {"\0\0attacked-by#\0Orc\0\n"s, false, "", "", "", true, "Orc"},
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
    {"", true, "Bob", "says", std::string(239, 'x'), false, ""},
    {"speech#Cy#says#after the long one\n", true, "Cy", "says", "after the long one", false, ""},
};
// clang-format on

std::string EventStream() {
    std::string stream;
    // The long line is 16 + 300 = 316 characters before its line ending, so 61 of them must be
    // dropped without spilling into the line that follows.
    for (const Expected& e : kEvents) stream += e.line.empty() ? "speech#Bob#says#" + kLong + "\r\n" : e.line;
    return stream;
}

// Text fields are compared just when the matching flag is wanted, so an unrecognised line is
// checked by its flags alone. The ASSERT on null leaves this function, not the test that called
// it.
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
        // A piece of 0 sends everything in one call; a piece of 3 cuts "speech" into "spe" and
        // "ech", so the link has to carry a partial line from one receive to the next. The host
        // sets TCP_NODELAY, which keeps the kernel from holding small pieces back to merge them.
        game.Send(EventStream(), piece);
        for (const Expected& want : kEvents) {
            SCOPED_TRACE(want.line.empty() ? "<long line>" : want.line);
            // The temporary Record lives until the end of the full expression, so the raw pointer
            // stays valid for the whole call.
            ExpectRecord(want, NextRecord().get());
        }
        // Starts from a non-null pointer to show that GetInfo itself writes null when there is
        // nothing to return.
        GameInfo* info = reinterpret_cast<GameInfo*>(1);
        EXPECT_EQ(link->GetInfo(&info), GameInterface::NoInfo);
        EXPECT_EQ(info, nullptr);
        // Ends this round's connection so the next pass connects afresh to the same listening
        // port; the host's Accept then discards its old socket and leftover bytes.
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
    // Both events must be queued before the post. Otherwise the echo could come first simply
    // because it was there first.
    ASSERT_TRUE(WaitFor([] { return QueueProbe::Queued() == 2; }));

    char emote[] = "smiles", text[] = "hi there";
    EXPECT_EQ(link->PostSpeakCommand(emote, text), GameInterface::Ok);
    EXPECT_EQ(game.ReadLine(), "speak!#smiles#hi there");

    // PostSpeakCommand takes no speaker, so the echo's speaker is empty.
    ExpectRecord({"", true, "", "smiles", "hi there", false, ""}, NextRecord().get());
    ExpectRecord({"", true, "Bob", "says", "one", false, ""}, NextRecord().get());
    ExpectRecord({"", false, "", "", "", true, "Goblin"}, NextRecord().get());
}

TEST_F(NWNInterfaceTest, SpeakLines) {
    // clang-format off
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
    // clang-format on
    ConnectToGame();
    // The emote "says" travels as an empty field, exactly as an empty emote does. The match is on
    // the whole word: "say" and "saysx" are sent unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wire.substr(0, 30));
        Record out(kova::NewGameInfo());
        out->hasSpeech = 1;
        kova::StoreText(out->speaker, "Orvel");  // never sent
        kova::StoreText(out->emote, c.emote);
        kova::StoreText(out->utterance, c.utterance.c_str());
        // PostInfo leaves ownership with the caller: out still releases the record at the end of
        // the pass, and the echo is a separate record with its own owner.
        EXPECT_EQ(link->PostInfo(out.get()), GameInterface::Ok);
        EXPECT_EQ(game.ReadLine(), c.wire);
        Record echo = NextRecord();
        ASSERT_NE(echo, nullptr);
        EXPECT_STREQ(echo->speaker, "Orvel");
        // The echo is cut like the wire text: 300 characters come back as 255, while "hello" is
        // unaffected by the substr.
        EXPECT_EQ(echo->utterance, c.utterance.substr(0, 255));
    }
}

TEST_F(NWNInterfaceTest, OutputWithoutSpeechSendsNothing) {
    ConnectToGame();
    Record empty(kova::NewGameInfo());
    EXPECT_EQ(link->PostInfo(empty.get()), GameInterface::Ok);
    GameInfo* info = nullptr;
    // A record with no flags set is accepted but not echoed, unlike the attack-only record below.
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

TEST_F(NWNInterfaceTest, ConnectFailuresSayWhy) {
    // Keeps its port bound without listening for the whole test, so no other process can start
    // listening there and turn the refusal into a connection.
    RefusingPort refusing;
    FullQueueListener hung;
    ASSERT_TRUE(hung.full);
    int cancel[2];
    // The waiting byte makes the read end readable from the start, so a cancellable wait ends at
    // once. Two cases share this pipe and nothing writes a second byte, so the byte has to stay
    // unread between them.
    ASSERT_EQ(pipe(cancel), 0);
    ASSERT_EQ(write(cancel[1], "x", 1), 1);

    // The top-level domain "invalid" is reserved and never resolves. The numeric address below
    // gives exactly one address to try, whereas "localhost" may also yield ::1 and add a second
    // attempt.
    char invalid[] = "no-such-host.invalid";
    char v4[] = "127.0.0.1";
    // clang-format off
    const struct {
        char* host;
        // 65536 + game.port matters most here: cut to 16 bits it becomes game.port, where a host
        // is listening, so the connect would succeed. The range check must therefore come before
        // the conversion to a network port.
        int port;
        // The cancel cases allow ten minutes, so a quick return can be due to the cancel
        // descriptor and not to the timeout. The 200 ms of the hung host is what the message
        // prints as 0.2 s.
        int timeoutMs;
        int cancelFd;
        NWNInterface::Failure failure;
        const char* says;
    } cases[] = {
        {localhost, refusing.port, 5000, -1, NWNInterface::Refused, "refused the connection"},
        {invalid, game.port, 5000, -1, NWNInterface::NoSuchHost, "no such host 'no-such-host.invalid'"},
        {localhost, 0, 5000, -1, NWNInterface::OtherFailure, "port 0 is not between 1 and 65535"},
        {localhost, 65536 + game.port, 5000, -1, NWNInterface::OtherFailure, "is not between 1 and 65535"},
        {localhost, -1, 5000, -1, NWNInterface::OtherFailure, "is not between 1 and 65535"},
        {v4, hung.listener.port, 200, -1, NWNInterface::TimedOut, "did not answer within 0.2 s"},
        {v4, hung.listener.port, 600000, cancel[0], NWNInterface::Cancelled, "stopped while connecting to 127.0.0.1"},
        {invalid, game.port, 600000, cancel[0], NWNInterface::Cancelled, "stopped while looking up"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        link->SetConnectTimeout(c.timeoutMs);
        link->SetCancelDescriptor(c.cancelFd);
        EXPECT_EQ(link->Connect(c.host, c.port), GameInterface::ConnectFailed);
        EXPECT_EQ(link->LastFailure(), c.failure);
        // Looks for a fragment, because the full text can hold parts that change from run to run,
        // such as the port.
        EXPECT_NE(link->FailureMessage().find(c.says), std::string::npos) << link->FailureMessage();
        EXPECT_FALSE(link->IsConnected());
        EXPECT_FALSE(link->IsListening());
    }
    // The link still holds this descriptor number after the close, and the system may hand the
    // number out again. It has to be reset to -1 before the next Connect.
    close(cancel[0]);
    close(cancel[1]);

    // The link is still usable afterwards, and a success clears the reason.
    link->SetCancelDescriptor(-1);
    // Settings outlive a failed Connect on the same instance, so the ten-minute timeout of the
    // last case would otherwise still apply.
    link->SetConnectTimeout(NWNInterface::kDefaultConnectTimeoutMs);
    ConnectToGame();
    EXPECT_TRUE(link->IsConnected());
    EXPECT_EQ(link->LastFailure(), NWNInterface::NoFailure);
    EXPECT_EQ(link->FailureMessage(), "");
}

// Every address of a name is tried in order until one answers; when none
// does, the message gives each one's reason.
TEST(NWNConnect, EveryAddressIsTriedInTurn) {
    // Works on a hand-built address list instead of a resolved name, so the order of refusing,
    // hanging and answering hosts is fixed.
    RefusingPort refusing;
    FullQueueListener hung;
    ASSERT_TRUE(hung.full);
    FakeGameHost game;

    // Keeps a socket address beside the addrinfo that points at it. The entries are filled in
    // place in the array, since a copied Address would still point into the one it was copied
    // from.
    struct Address {
        sockaddr_in in{};
        addrinfo info{};
    };
    const int ports[] = {refusing.port, hung.listener.port, game.port};
    Address list[3];
    for (int i = 0; i < 3; ++i) {
        list[i].in.sin_family = AF_INET;
        list[i].in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        list[i].in.sin_port = htons(static_cast<uint16_t>(ports[i]));
        list[i].info.ai_family = AF_INET;
        list[i].info.ai_socktype = SOCK_STREAM;
        list[i].info.ai_protocol = IPPROTO_TCP;
        list[i].info.ai_addr = reinterpret_cast<sockaddr*>(&list[i].in);
        list[i].info.ai_addrlen = sizeof list[i].in;
        list[i].info.ai_next = i < 2 ? &list[i + 1].info : nullptr;
    }

    // The hanging second address uses up its full 200 ms and the third is still reached, so the
    // limit applies to an address and not to the list as a whole.
    kova::ConnectOutcome reached = kova::ConnectToAny(&list[0].info, 200, -1);
    EXPECT_TRUE(reached.socket);
    EXPECT_EQ(reached.failure, NWNInterface::NoFailure);
    EXPECT_TRUE(game.Accept());

    // Cuts the answering host off the list, which leaves the refusing port followed by the hanging
    // one. The failure code is then that of the last address, while the message names both.
    list[1].info.ai_next = nullptr;
    const kova::ConnectOutcome none = kova::ConnectToAny(&list[0].info, 200, -1);
    EXPECT_FALSE(none.socket);
    EXPECT_EQ(none.failure, NWNInterface::TimedOut);
    EXPECT_EQ(none.message, "127.0.0.1 port " + std::to_string(refusing.port) +
                                " refused the connection; 127.0.0.1 port " + std::to_string(hung.listener.port) +
                                " did not answer within 0.2 s");
}

TEST_F(NWNInterfaceTest, TalksOverIPv6) {
    FakeGameHost v6({.v6 = true});
    // Without an IPv6 loopback the bind fails and the listener closes its socket, so the test is
    // skipped rather than failed.
    if (!v6.listener.Ok()) GTEST_SKIP() << "no IPv6 loopback on this machine";
    char loopback6[] = "::1";
    ASSERT_EQ(link->Connect(loopback6, v6.port), GameInterface::Ok);
    ASSERT_TRUE(v6.Accept());
    ASSERT_TRUE(v6.Send("speech#Bob#says#over six\n"));
    ExpectRecord({"", true, "Bob", "says", "over six", false, ""}, NextRecord().get());
    char emote[] = "nods", text[] = "six";
    EXPECT_EQ(link->PostSpeakCommand(emote, text), GameInterface::Ok);
    EXPECT_EQ(v6.ReadLine(), "speak!#nods#six");
}

// 100,000 lines a second for a second: the queue stays at its bound, gives up
// the oldest speech first, keeps the attack and the character's echo, and
// counts every record given up.
TEST_F(NWNInterfaceTest, FloodKeepsTheQueueBounded) {
    ConnectToGame();
    char emote[] = "says", text[] = "mine";
    // Posted before the flood so that the echo and the attack are the oldest records, the first to
    // go if age alone decided what is dropped.
    ASSERT_EQ(link->PostSpeakCommand(emote, text), GameInterface::Ok);
    ASSERT_TRUE(game.Send("attacked-by#Goblin\n"));

    // 100 batches of 1000 lines, one batch each 10 ms, make up the second.
    constexpr int kLines = 100000, kBatch = 1000;
    int sent = 0;
    auto next = std::chrono::steady_clock::now();
    while (sent < kLines) {
        std::string batch;
        for (int i = 0; i < kBatch; ++i) batch += "speech#Bob#says#" + std::to_string(sent++) + "\n";
        ASSERT_TRUE(game.Send(batch));
        EXPECT_LE(QueueProbe::Queued(), NWNInterface::kMaxQueued);
        // The next start is counted from the previous scheduled start, not from the current time,
        // so a slow send is caught up and the average rate holds.
        next += 10ms;
        std::this_thread::sleep_until(next);
    }
    ASSERT_TRUE(game.Send("speech#Bob#says#last\n"));
    const uint64_t records = 1 + 1 + kLines + 1;  // echo, attack, flood, last
    // A received line ends up either queued or counted as dropped, so the sum reaches 100003 once
    // the link has worked through everything sent.
    ASSERT_TRUE(WaitFor([&] { return link->DroppedEvents() + QueueProbe::Queued() == records; }));
    EXPECT_EQ(QueueProbe::Queued(), NWNInterface::kMaxQueued);
    EXPECT_EQ(link->DroppedEvents(), records - NWNInterface::kMaxQueued);

    // The echo, the attack and the final line take three of the surviving places, which leaves
    // kMaxQueued - 3 for the flood. With a bound of 1000, the loop below would run from 99003 to
    // 99999, which is 997 lines.
    ExpectRecord({"", true, "", "says", "mine", false, ""}, NextRecord().get());
    ExpectRecord({"", false, "", "", "", true, "Goblin"}, NextRecord().get());
    // Then the newest speech, in order.
    for (int i = kLines - int(NWNInterface::kMaxQueued) + 3; i < kLines; ++i) {
        const Record r = NextRecord();
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(r->utterance, std::to_string(i));
    }
    ExpectRecord({"", true, "Bob", "says", "last", false, ""}, NextRecord().get());
    GameInfo* info = nullptr;
    EXPECT_EQ(link->GetInfo(&info), GameInterface::NoInfo);
}

// A megabyte without a line feed is cut to one line's worth, and meanwhile
// the link keeps sending.
TEST_F(NWNInterfaceTest, EndlessLineIsCutWithoutStoppingTheLink) {
    ConnectToGame();
    // Far more than a line can keep, so this send completes only if the link goes on reading and
    // discarding after the line is full.
    ASSERT_TRUE(game.Send("speech#Bob#says#" + std::string(1 << 20, 'x')));
    char emote[] = "says", text[] = "still here";
    EXPECT_EQ(link->PostSpeakCommand(emote, text), GameInterface::Ok);
    EXPECT_EQ(game.ReadLine(), "speak!##still here");
    // The echo is the sole record so far: the long line has no line feed yet and so has produced
    // nothing.
    ExpectRecord({"", true, "", "says", "still here", false, ""}, NextRecord().get());

    // The leading line feed ends the long line, whose first 255 characters become a record: the 16
    // of the prefix and 239 of the text. The discarding must stop there, so that the next line
    // arrives intact.
    ASSERT_TRUE(game.Send("\nspeech#Bob#says#after\n"));
    ExpectRecord({"", true, "Bob", "says", std::string(239, 'x'), false, ""}, NextRecord().get());
    ExpectRecord({"", true, "Bob", "says", "after", false, ""}, NextRecord().get());
    EXPECT_EQ(QueueProbe::Queued(), 0u);
}

// Only whole lines become records; the reason tells a cut line from a clean end.
TEST_F(NWNInterfaceTest, PeerClosing) {
    // clang-format off
    const struct {
        const char* bytes;
        const char* says;
    } cases[] = {
        {"speech#Bob#says#whole\nspeech#Bob#says#ha", "the game host closed the connection in the middle of a line"},
        {"speech#Bob#says#whole\n", "the game host closed the connection"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        ConnectToGame();
        ASSERT_TRUE(game.Send(c.bytes));
        // The link has sent nothing in this test, so no unread bytes are left on the host's side.
        // Closing with unread data would reset the connection instead of ending it in order.
        game.CloseClient();
        // Once listening has stopped, all that the host sent has been processed, so the checks
        // below need no further waiting.
        ASSERT_TRUE(WaitFor([&] { return !link->IsListening(); }));
        EXPECT_EQ(link->LastFailure(), NWNInterface::PeerClosed);
        EXPECT_EQ(link->FailureMessage(), c.says);
        // Records queued before the peer closed can still be fetched afterwards; the unfinished
        // "ha" line adds none.
        ExpectRecord({"", true, "Bob", "says", "whole", false, ""}, NextRecord().get());
        GameInfo* info = nullptr;
        EXPECT_EQ(link->GetInfo(&info), GameInterface::NoInfo);
        link->Disconnect();
    }
}

// Posting never waits on a peer that does not read: once kMaxUnsent bytes
// are waiting, the post fails and the connection is closed. A peer that keeps
// up gets many times that much.
TEST_F(NWNInterfaceTest, PeerThatNeverReadsIsDisconnected) {
    char emote[] = "says";
    std::string text(255, 'y');
    ConnectToGame();
    // Each line is 8 + 255 + 1 = 264 bytes, so a group of 100 is 26,400 bytes and the ten groups
    // 264,000. Reading after each group lets the backlog drain, which shows that the limit is on
    // waiting bytes and not on the total sent.
    for (int group = 0; group < 10; ++group) {
        for (int i = 0; i < 100; ++i) ASSERT_EQ(link->PostSpeakCommand(emote, text.data()), GameInterface::Ok);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(game.ReadLine(), "speak!##" + text);
    }

    // The small receive buffer lets the peer's kernel absorb little, so unsent bytes soon pile up
    // on the link's side.
    FakeGameHost deaf({.receiveBuffer = 4096});
    ASSERT_EQ(link->Connect(localhost, deaf.port), GameInterface::Ok);
    ASSERT_TRUE(deaf.Accept());
    GameInterface::Result result = GameInterface::Ok;
    // The cap of 100000 posts, about 26 MB, keeps the test finite if the link should accept them
    // all.
    for (int i = 0; i < 100000 && result == GameInterface::Ok; ++i) result = link->PostSpeakCommand(emote, text.data());
    ASSERT_EQ(result, GameInterface::Disconnected);
    EXPECT_EQ(link->LastFailure(), NWNInterface::NotReading);
    EXPECT_NE(link->FailureMessage().find("the game host stopped reading"), std::string::npos)
        << link->FailureMessage();
    EXPECT_TRUE(WaitFor([&] { return !link->IsListening(); }));
    // The host first reads the bytes that did get through, then sees the end of the connection.
    EXPECT_TRUE(deaf.SeesClosed());
    EXPECT_EQ(link->PostSpeakCommand(emote, text.data()), GameInterface::Disconnected);
}

TEST_F(NWNInterfaceTest, PeerClosingMidConversation) {
    ConnectToGame();
    char emote[] = "says", text[] = "are you there?";
    EXPECT_EQ(link->PostSpeakCommand(emote, text), GameInterface::Ok);
    EXPECT_EQ(game.ReadLine(), "speak!##are you there?");
    game.Send("speech#Bob#says#bye\n");
    game.CloseClient();

    ASSERT_TRUE(WaitFor([&] { return !link->IsListening(); }));
    // The peer's close ends listening but not the connected state, which here lasts until the
    // link's own side gives up.
    EXPECT_TRUE(link->IsConnected());
    // The first posts after the close may succeed, because TCP learns that the peer is gone only
    // when a reply to sent data comes back. Each post that succeeds leaves another echo in the
    // queue.
    ASSERT_TRUE(WaitFor([&] { return link->PostSpeakCommand(emote, text) == GameInterface::Disconnected; }));

    // Every echo went to the front; the peer's last line waits behind them.
    std::vector<std::string> utterances;
    GameInfo* info = nullptr;
    while (link->GetInfo(&info) == GameInterface::Ok) {
        utterances.emplace_back(info->utterance);
        kova::ReleaseGameInfo(info);
    }
    // The number of echoes depends on timing, so the test checks just the two ends of the queue.
    ASSERT_FALSE(utterances.empty());
    EXPECT_EQ(utterances.back(), "bye");
    EXPECT_EQ(utterances.front(), "are you there?");

    EXPECT_EQ(link->Disconnect(), GameInterface::Ok);
    EXPECT_FALSE(link->IsConnected());
}

TEST_F(NWNInterfaceTest, DisconnectWakesTheBlockedListener) {
    ConnectToGame();
    game.Send("speech#Bob#says#unread\n");
    // The record's arrival shows that the listener has consumed the one line sent and has nothing
    // left to receive.
    ASSERT_TRUE(WaitFor([] { return QueueProbe::Queued() == 1; }));
    // The listener now waits in a receive that no data will end.
    EXPECT_TRUE(link->IsListening());
    EXPECT_EQ(link->Disconnect(), GameInterface::Ok);
    EXPECT_FALSE(link->IsConnected());
    EXPECT_FALSE(link->IsListening());
    EXPECT_TRUE(game.SeesClosed());
    // The unread record is released with the instance.
    EXPECT_EQ(NWNInterface::ReleaseAllInstances(), GameInterface::Ok);
    // The pointer is cleared on release, so releasing again with no instance is harmless and still
    // reports Ok; TearDown does exactly that after this test.
    EXPECT_EQ(NWNInterface::_singleton, nullptr);
    EXPECT_EQ(NWNInterface::ReleaseAllInstances(), GameInterface::Ok);
}

TEST_F(NWNInterfaceTest, ReleasingAConnectedLinkDisconnects) {
    ConnectToGame();
    EXPECT_EQ(NWNInterface::GetInstance(), link);
    // No Disconnect comes first, so the release itself must close the socket. From here link
    // dangles until it is assigned again.
    EXPECT_EQ(NWNInterface::ReleaseAllInstances(), GameInterface::Ok);
    EXPECT_TRUE(game.SeesClosed());

    // The new instance starts without a connection or records from the released one.
    link = NWNInterface::GetInstance();
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->IsConnected());
    GameInfo* info = nullptr;
    EXPECT_EQ(link->GetInfo(&info), GameInterface::NoInfo);
}

TEST_F(NWNInterfaceTest, ConnectingAgainDropsTheOldConnection) {
    ConnectToGame();
    FakeGameHost second;
    // Connects without a Disconnect in between; the old host then sees its connection closed, and
    // traffic in both directions belongs to the second host.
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
