/*
 * Checks the links through which a host program and the engine trade GameInfo records. PostInfo
 * hands a link what the engine produced, and the next GetInfo gives speech back as an echo before
 * it delivers a line from the player. The chat and console links are singletons that hold state
 * between calls, so their fixtures release them after each test. ChatLineQueue sits in front of
 * the chat link and feeds it one line at a time, and the slot tests pin the order of the virtual
 * methods.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <kova/ChatTurn.h>
#include <kova/ConsoleInterface.h>
#include <kova/GameInfo.h>
#include <kova/IMInterface.h>
#include <kova/NWNInterface.h>

using namespace kova;

namespace {

// Records come from NewGameInfo or GetInfo and go back through ReleaseGameInfo, not through a
// plain delete. unique_ptr skips the call when it holds null, as after a quit.
struct RecordDeleter {
    void operator()(GameInfo* info) const { kova::ReleaseGameInfo(info); }
};
using Record = std::unique_ptr<GameInfo, RecordDeleter>;

Record Speech(const char* speaker, const char* emote, const char* text) {
    Record r(kova::NewGameInfo());
    r->hasSpeech = 1;
    kova::StoreText(r->speaker, speaker);
    kova::StoreText(r->emote, emote);
    kova::StoreText(r->utterance, text);
    return r;
}

TEST(GameInfo, NewRecordIsEmpty) {
    Record r(kova::NewGameInfo());
    EXPECT_FALSE(kova::IsNonEmpty(*r));
    for (char* flag : {&r->hasSpeech, &r->hasAttack, &r->hasSection3, &r->hasSection4}) {
        *flag = 1;
        EXPECT_TRUE(kova::IsNonEmpty(*r));
        *flag = 0;
    }
}

TEST(GameInfo, StoreTextCutsAt255AndTerminates) {
    Record r(kova::NewGameInfo());
    std::memset(r->emote, 'x', sizeof r->emote);  // the neighbour must stay untouched
    const std::string long_text(300, 'a');
    kova::StoreText(r->speaker, long_text.c_str());
    EXPECT_EQ(std::strlen(r->speaker), 255u);
    EXPECT_EQ(r->speaker[255], 0);
    EXPECT_EQ(r->emote[0], 'x');
    kova::StoreText(r->speaker, nullptr);
    EXPECT_STREQ(r->speaker, "");
}

TEST(GameInfo, CopySpeechKeepsOnlyTheSpeechSection) {
    Record src = Speech("Bob", "smiles", "hello");
    src->hasAttack = 1;
    kova::StoreText(src->attacker, "Goblin");
    Record dst(kova::NewGameInfo());
    // Starts with another section switched on to show that CopySpeech resets the target and does
    // not merge into it.
    dst->hasSection4 = 1;
    kova::CopySpeech(*dst, *src);
    EXPECT_EQ(dst->hasSpeech, 1);
    EXPECT_EQ(dst->hasAttack, 0);
    EXPECT_EQ(dst->hasSection4, 0);
    EXPECT_STREQ(dst->speaker, "Bob");
    EXPECT_STREQ(dst->emote, "smiles");
    EXPECT_STREQ(dst->utterance, "hello");

    Record attack_only(kova::NewGameInfo());
    attack_only->hasAttack = 1;
    kova::CopySpeech(*dst, *attack_only);
    EXPECT_FALSE(kova::IsNonEmpty(*dst));
}

// Exposes the protected emoticon rule and resets the singleton between tests.
class ChatLink : public ::testing::Test {
protected:
    // A link of our own, only to reach the emoticon rule.
    struct Probe : IMInterface {
        // GetEmote takes a writable string, so the literal is copied first. The result is compared
        // after the buffer is gone and so must not point into it.
        const char* Emote(const char* text) {
            char buffer[256];
            std::snprintf(buffer, sizeof buffer, "%s", text);
            return GetEmote(buffer);
        }
    };
    // Without this a waiting line or a pending echo would reach the next test through the shared
    // instance. The next fixture gets a new one from GetInstance.
    void TearDown() override { IMInterface::ReleaseAllInstances(); }

    IMInterface* link = IMInterface::GetInstance();

    // What the engine would post for one iteration.
    void Post(const GameInfo* info) { ASSERT_EQ(link->PostInfo(info), GameInterface::Ok); }
    Record Take() {
        GameInfo* info = nullptr;
        EXPECT_EQ(link->GetInfo(&info), GameInterface::Ok);
        return Record(info);
    }
    // SendString empties the buffer it is given, so a literal cannot be passed to it directly.
    void Send(const char* text) {
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, "%s", text);
        link->SendString(buffer);
        EXPECT_STREQ(buffer, "");
    }
};

// The text is scanned from the left and the first emoticon wins: in "time 1:2 :( ;)" the colon
// before the 2 is passed over, ":(" gives "frowns" and the wink is not reached. A semicolon alone
// is a wink, as in "a;b", while a colon needs its mouth, with or without a dash. The P must be a
// capital, and "says" is the answer when nothing matches.
TEST_F(ChatLink, EmoticonsBecomeEmotes) {
    // clang-format off
    const struct {
        const char* text;
        const char* emote;
    } cases[] = {
        {"hello :)", "smiles"},        {"ok :-)", "smiles"},         {"no :(", "frowns"},
        {"no :-(", "frowns"},          {"whatever :P", "sighs"},     {"whatever :-P", "sighs"},
        {"whatever :p", "says"},       {"see you ;)", "winks"},      {"a;b", "winks"},
        {"at 10:30 then :)", "smiles"}, {"plain text", "says"},      {"", "says"},
        {"time 1:2 :( ;)", "frowns"},  {"trailing colon:", "says"}, {"dash only :-", "says"},
        {":-x ;", "winks"},            {"::)", "smiles"},
    };
    // clang-format on
    Probe probe;
    for (const auto& c : cases) EXPECT_STREQ(probe.Emote(c.text), c.emote) << '"' << c.text << '"';
}

TEST_F(ChatLink, PlayerLineBecomesSpeechOnce) {
    Send("i need to tell you something :)");
    Record r = Take();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->hasSpeech, 1);
    EXPECT_STREQ(r->speaker, "dumper-name");
    EXPECT_STREQ(r->emote, "smiles");
    EXPECT_STREQ(r->utterance, "i need to tell you something :)");

    // The line was used up by the first read. An idle read still returns a record, so callers must
    // test IsNonEmpty and not the pointer.
    Record idle = Take();
    ASSERT_TRUE(idle);
    EXPECT_FALSE(kova::IsNonEmpty(*idle));
}

TEST_F(ChatLink, EchoComesFirstAndTheWaitingLineFollows) {
    Record reply = Speech("Orvel", "says", "hi there");
    Post(reply.get());
    Send("first");
    Send("second");  // replaces the line still waiting
    char empty[4] = "";
    link->SendString(empty);  // an empty line leaves the waiting one alone

    Record echo = Take();
    EXPECT_STREQ(echo->speaker, "Orvel");
    EXPECT_STREQ(echo->utterance, "hi there");

    Record player = Take();
    EXPECT_STREQ(player->speaker, "dumper-name");
    EXPECT_STREQ(player->utterance, "second");
}

TEST_F(ChatLink, EmptyOutputIsNotEchoedAndClearsTheReply) {
    Record reply = Speech("Orvel", "sighs", "fine");
    Post(reply.get());
    char buffer[256];
    EXPECT_EQ(link->ReceiveUtteranceString(buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "fine");
    EXPECT_EQ(link->ReceiveUtteranceString(buffer, sizeof buffer), 4);  // reading does not consume
    EXPECT_EQ(link->ReceiveEmoteString(buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "sighs");
    Take();  // the echo

    Record empty(kova::NewGameInfo());
    Post(empty.get());
    EXPECT_EQ(link->ReceiveUtteranceString(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    Record next = Take();
    EXPECT_FALSE(kova::IsNonEmpty(*next));
}

TEST_F(ChatLink, ReceiveHonoursTheBufferSize) {
    Record reply = Speech("Orvel", "says", "hello");
    Post(reply.get());
    char buffer[8];
    // The size includes the terminator: one byte has room for nothing else, and three bytes hold
    // "he". The return value is the length written without it.
    EXPECT_EQ(link->ReceiveUtteranceString(buffer, 1), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(link->ReceiveUtteranceString(buffer, 3), 2);
    EXPECT_STREQ(buffer, "he");
}

TEST_F(ChatLink, ConnectAndDisconnectToggle) {
    EXPECT_FALSE(link->IsConnected());
    link->Connect();
    EXPECT_TRUE(link->IsConnected());
    link->Disconnect();
    EXPECT_FALSE(link->IsConnected());
    // Connect flips the state, so a second call while connected disconnects again. Callers have to
    // ask IsConnected first.
    link->Connect();
    link->Connect();
    EXPECT_FALSE(link->IsConnected());
}

// A player typing faster than the character reads: the link alone would keep
// only the last line; with the queue every line is heard, in order.
TEST_F(ChatLink, QueuedLinesAreHeardInOrderWhileTheEchoGoesFirst) {
    ChatLineQueue queue;
    ChatTurnState state;
    std::vector<std::string> heard;
    // One iteration as the engine runs it: read, then post a reply on the
    // ticks given, whose echo then makes the next line wait.
    auto tick = [&](bool reply) {
        // Feed moves the oldest line into state.input only when that is empty and the link holds
        // no waiting line. SendString then empties it again, and given an empty string it leaves
        // the waiting line alone, so the pair can run on every tick.
        queue.Feed(*link, state);
        link->SendString(state.input);
        Record in = Take();
        if (in && in->hasSpeech && std::strcmp(in->speaker, "dumper-name") == 0) heard.emplace_back(in->utterance);
        Record out = reply ? Speech("Orvel", "says", "what?") : Record(kova::NewGameInfo());
        Post(out.get());
    };

    for (const char* line : {"one", "two", "three"}) queue.Push(line);
    EXPECT_EQ(queue.Size(), 3u);
    tick(true);
    EXPECT_EQ(heard, std::vector<std::string>{"one"});
    EXPECT_STREQ(queue.At(0), "two");

    // The echo is read first: "two" waits in the link, and "three" stays queued.
    tick(false);
    EXPECT_TRUE(link->HasWaitingLine());
    EXPECT_EQ(heard.size(), 1u);
    // Sending "three" now would replace "two" in the link, so Feed refuses and the queue keeps it.
    EXPECT_FALSE(queue.Feed(*link, state));
    EXPECT_EQ(queue.Size(), 1u);

    // The third tick feeds nothing and reads "two" from the link; the fourth feeds "three" and
    // reads it at once, as no echo is pending.
    tick(false);
    tick(false);
    EXPECT_EQ(heard, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(queue.Empty());
    EXPECT_FALSE(link->HasWaitingLine());
    EXPECT_FALSE(queue.Feed(*link, state)) << "nothing left to feed";

    // At the end of a conversation the oldest line is taken even while one waits.
    queue.Push("last");
    Send("waiting");
    EXPECT_FALSE(queue.Feed(*link, state));
    EXPECT_TRUE(queue.TakeOldest(state));
    EXPECT_STREQ(state.input, "last");
}

TEST_F(ChatLink, QueueCutsLongLinesIgnoresEmptyOnesAndKeepsTheStatesLine) {
    ChatLineQueue queue;
    queue.Push("");
    queue.Push(nullptr);
    EXPECT_TRUE(queue.Empty());
    queue.Push(std::string(300, 'x').c_str());
    queue.Push("later");
    ASSERT_EQ(queue.Size(), 2u);
    EXPECT_EQ(std::strlen(queue.At(0)), 255u);
    EXPECT_EQ(queue.At(2), nullptr);

    // A line the host put in the state itself is not overwritten.
    ChatTurnState state;
    kova::StoreText(state.input, "typed");
    EXPECT_FALSE(queue.Feed(*link, state));
    EXPECT_STREQ(state.input, "typed");
    state.input[0] = 0;
    EXPECT_TRUE(queue.Feed(*link, state));
    EXPECT_EQ(std::strlen(state.input), 255u);
    queue.Clear();
    EXPECT_TRUE(queue.Empty());
}

TEST(Singletons, LifeCycle) {
    EXPECT_EQ(IMInterface::ReleaseAllInstances(), GameInterface::Ok);  // nothing to release
    IMInterface* first = IMInterface::GetInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(IMInterface::GetInstance(), first);
    EXPECT_EQ(IMInterface::_singleton, first);
    EXPECT_EQ(IMInterface::ReleaseAllInstances(), GameInterface::Ok);
    EXPECT_EQ(IMInterface::_singleton, nullptr);
    EXPECT_EQ(IMInterface::ReleaseAllInstances(), GameInterface::Ok);

    ConsoleInterface* console = ConsoleInterface::GetInstance();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(ConsoleInterface::GetInstance(), console);
    EXPECT_EQ(ConsoleInterface::ReleaseAllInstances(), GameInterface::Ok);
    EXPECT_EQ(ConsoleInterface::_singleton, nullptr);
}

#if defined(__GNUC__) && !defined(_WIN32)
// Hosts call the chat link by virtual slot, so the order is interface. Under the
// Itanium ABI a pointer to a virtual member holds 1 + its byte offset in the
// table, and a virtual destructor takes two entries.
template <class F>
std::ptrdiff_t Slot(F f) {
    std::ptrdiff_t raw;
    // A member pointer cannot be cast to an integer, so its first word is copied out. With
    // eight-byte pointers SendString gives 57, and (57 - 1) / 8 is slot 7.
    std::memcpy(&raw, &f, sizeof raw);
    return (raw - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

// A virtual method added to GameInterface or moved within it shifts the numbers that follow, and
// hosts built against the old order would call the wrong one.
TEST(Slots, LinkOperationsKeepTheirOrder) {
    EXPECT_EQ(Slot(&GameInterface::Connect), 0);
    EXPECT_EQ(Slot(&GameInterface::Disconnect), 1);
    EXPECT_EQ(Slot(&GameInterface::IsConnected), 2);
    EXPECT_EQ(Slot(&GameInterface::PostInfo), 3);
    EXPECT_EQ(Slot(&GameInterface::GetInfo), 4);
    // 5 and 6: the destructor's two entries.
    EXPECT_EQ(Slot(&IMInterface::SendString), 7);
    EXPECT_EQ(Slot(&IMInterface::ReceiveUtteranceString), 8);
    EXPECT_EQ(Slot(&IMInterface::ReceiveEmoteString), 9);
}

// The game-host link's own operations, protected ones included.
struct NWNSlots : NWNInterface {
    // Lives in a derived struct because protected members can be named only from there, and only
    // through the derived type, hence NWNSlots in the last two lines.
    static void Check() {
        using ConnectTo = Result (NWNInterface::*)(char*, int);
        // Connect is overloaded, so the cast picks which one is meant: the form without arguments
        // overrides slot 0, and the one with two takes the first slot after the base's seven.
        EXPECT_EQ(Slot(static_cast<Result (NWNInterface::*)()>(&NWNInterface::Connect)), 0);
        EXPECT_EQ(Slot(&NWNInterface::GetInfo), 4);
        EXPECT_EQ(Slot(static_cast<ConnectTo>(&NWNInterface::Connect)), 7);
        EXPECT_EQ(Slot(&NWNInterface::PostSpeakCommand), 8);
        EXPECT_EQ(Slot(&NWNInterface::RunListener), 9);
        EXPECT_EQ(Slot(&NWNSlots::ConnectInternal), 10);
        EXPECT_EQ(Slot(&NWNSlots::StoreGameInfo), 11);
    }
};

TEST(Slots, GameHostLinkOperationsKeepTheirOrder) { NWNSlots::Check(); }
#endif

// Runs one console GetInfo with standard input fed from script and returns
// what it printed.
class ConsoleDialogue : public ::testing::Test {
protected:
    void SetUp() override {
        console = ConsoleInterface::GetInstance();
        console->Connect();
    }
    void TearDown() override {
        ConsoleInterface::ReleaseAllInstances();
        std::clearerr(stdin);
    }

    // Puts the script in a temporary file and reopens stdin on it. The file is unlinked once it is
    // open, so its data stays readable while the name is gone at once.
    void Feed(const std::string& script) {
        char path[] = "/tmp/kova-console-in-XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
        close(fd);
        ASSERT_NE(std::freopen(path, "r", stdin), nullptr);
        unlink(path);
    }

    GameInterface::Result Ask(Record& out, std::string& printed) {
        // Text still buffered from before must reach the real output, or it would land in the
        // capture.
        std::fflush(stdout);
        char path[] = "/tmp/kova-console-out-XXXXXX";
        const int fd = mkstemp(path);
        const int saved = dup(STDOUT_FILENO);
        dup2(fd, STDOUT_FILENO);
        GameInfo* info = nullptr;
        const GameInterface::Result result = console->GetInfo(&info);
        // Flushed before the swap back, otherwise the console's text would leave the buffer too
        // late and miss the file.
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        out.reset(info);
        printed.clear();
        // Writing left the shared file offset at the end, so reading has to start over from 0.
        lseek(fd, 0, SEEK_SET);
        char chunk[512];
        for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) printed.append(chunk, static_cast<size_t>(n));
        close(fd);
        unlink(path);
        return result;
    }

    ConsoleInterface* console = nullptr;
    static constexpr const char* kAsk = ">>> Would you like to say something? [y/n/q]\n>>> ";
    static constexpr const char* kDone = "\n>>> Processing...\n\n";
};

TEST_F(ConsoleDialogue, ScriptedSession) {
    // Three answers for three calls: "n" gives an empty record, "y" leads to a line with name,
    // emote and text, and a capital "Q" is accepted for quitting.
    Feed("n\ny\nBob smiles hello there\nQ\n");
    Record r;
    std::string printed;

    EXPECT_EQ(Ask(r, printed), GameInterface::Ok);
    EXPECT_EQ(printed, std::string(kAsk) + kDone);
    ASSERT_TRUE(r);
    EXPECT_FALSE(kova::IsNonEmpty(*r));

    // The newline left over from "n" is skipped.
    EXPECT_EQ(Ask(r, printed), GameInterface::Ok);
    EXPECT_EQ(printed, std::string(kAsk) + ">>> Enter your name, single-word emote, and text.\n>>> " + kDone);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->hasSpeech, 1);
    EXPECT_STREQ(r->speaker, "Bob");
    EXPECT_STREQ(r->emote, "smiles");
    // The name and emote are read as words and the text is the rest of the line, so the space
    // after "smiles" stays in front.
    EXPECT_STREQ(r->utterance, " hello there");

    EXPECT_EQ(Ask(r, printed), GameInterface::Disconnected);
    EXPECT_EQ(printed, kAsk);
    EXPECT_FALSE(r);
    EXPECT_FALSE(console->IsConnected());
}

TEST_F(ConsoleDialogue, EchoWaitsForAKeyThenAsks) {
    Record reply = Speech("Orvel", "says", "hi");
    console->PostInfo(reply.get());
    Feed("x\nn\n");
    Record r;
    std::string printed;
    EXPECT_EQ(Ask(r, printed), GameInterface::Ok);
    EXPECT_EQ(printed,
              std::string(">>> Processing agent utterance: \n>>> Orvel says hi\n>>> Press any key.\n") + kDone);
    EXPECT_STREQ(r->utterance, "hi");

    Record empty(kova::NewGameInfo());
    console->PostInfo(empty.get());  // not echoed: the user is asked at once
    EXPECT_EQ(Ask(r, printed), GameInterface::Ok);
    EXPECT_EQ(printed, std::string(kAsk) + kDone);
}

TEST_F(ConsoleDialogue, EndOfInputGivesEmptyIterationsAndLongWordsAreCut) {
    Feed("y\n" + std::string(300, 'n') + " says " + std::string(300, 'u') + "\n");
    Record r;
    std::string printed;
    EXPECT_EQ(Ask(r, printed), GameInterface::Ok);
    EXPECT_EQ(std::strlen(r->speaker), 255u);
    EXPECT_STREQ(r->emote, "says");  // the rest of the long name did not spill into the emote
    EXPECT_EQ(std::strlen(r->utterance), 255u);

    // With the input used up the call does not wait: it reports Ok with an empty record, the same
    // as for "n", and the link stays connected. A host that should stop at end of input has to
    // check stdin itself.
    EXPECT_EQ(Ask(r, printed), GameInterface::Ok);
    ASSERT_TRUE(r);
    EXPECT_FALSE(kova::IsNonEmpty(*r));
    EXPECT_TRUE(std::feof(stdin));
    EXPECT_TRUE(console->IsConnected());
}

}  // namespace
