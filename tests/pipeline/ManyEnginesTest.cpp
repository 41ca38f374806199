// Many characters in one process: every engine owns its whole mind, so each
// conversation comes out exactly as it does alone, whatever the others do,
// when they are deleted, and on which thread they run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <kova/ChatTurn.h>
#include <kova/DataInterface.h>
#include <kova/KovaEngine.h>

using namespace kova;

namespace {

const char* const kLines[] = {
    "hi",
    "hey :)",
    "we need to talk",
    "i want to break up",
    "it's over",
    "why?",
    "i'm sure",
    "you are lazy",
    "you never go out",
    "i met someone else",
    "i'm sorry",
    "no",
    "yes",
    "maybe",
    "bye",
    "i need some space",
    "it's not you, it's me",
    "you're so boring :(",
    "stop it",
    "we can still be friends",
    "k",
    "???",
};

struct Script {
    unsigned seed;
    std::vector<std::string> lines;  // "" is a silent tick
};

// A different conversation for every seed, from a generator of its own so
// that the engine's draws are those of a real run.
Script MakeScript(unsigned seed, size_t length) {
    Script script{seed, {}};
    unsigned state = seed * 2654435761u;
    for (size_t i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        const unsigned draw = (state >> 16) & 0x7fff;
        script.lines.push_back(draw % 3 == 0 ? "" : kLines[draw % (sizeof kLines / sizeof *kLines)]);
    }
    return script;
}

// The whole mind after a tick, folded into one number: the reply, every
// estimator and its word, every index and every belief.
class Fingerprint {
public:
    void Add(const void* data, size_t size) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    }
    void Add(const char* text) { Add(text, std::strlen(text) + 1); }
    void Add(float value) { Add(&value, sizeof value); }
    uint64_t hash = 14695981039346656037ull;
};

uint64_t MindOf(const DataInterface& data, const ChatTurnState& state) {
    Fingerprint f;
    f.Add(state.reply);
    f.Add(state.emote);
    for (int i = 0; i < data.EstimatorCount(); ++i) {
        f.Add(data.EstimatorValue(i));
        f.Add(data.EstimatorWord(i));
    }
    for (int i = 0; i < data.IndexCount(); ++i) f.Add(data.IndexNode(i));
    for (int s = 0; s < data.SpaceCount(); ++s)
        for (int k = 0; k < data.StateCount(s); ++k) f.Add(data.StateBelief(s, k));
    return f.hash;
}

// One conversation through the chat turn, a tick at a time.
class Conversation {
public:
    explicit Conversation(const Script& s) : script(s), engine(KovaEngineDef{true, s.seed}), data(engine) {
        link.Connect();
    }
    ~Conversation() { link.Disconnect(); }

    // False once the script or the game is over.
    bool Step() {
        if (next >= script.lines.size()) return false;
        kova::StoreText(state.input, script.lines[next++].c_str());
        const ChatTurnResult turn = RunChatTurn(engine, data, link, state);
        if (turn.ending != ChatTurnResult::None) {
            next = script.lines.size();
            return false;
        }
        trace.push_back(MindOf(data, state));
        return true;
    }

    std::vector<uint64_t> trace;

private:
    Script script;
    KovaEngine engine;
    DataInterface data;
    ChatLink link;
    ChatTurnState state;
    size_t next = 0;
};

std::vector<uint64_t> Alone(const Script& script) {
    Conversation c(script);
    while (c.Step()) {
    }
    return c.trace;
}

TEST(ManyEngines, InterleavedTurnsAndEitherDeletionOrderGiveTheSoloTraces) {
    const Script a = MakeScript(11, 30), b = MakeScript(12, 30);
    const std::vector<uint64_t> soloA = Alone(a), soloB = Alone(b);
    ASSERT_GT(soloA.size(), 10u);
    ASSERT_NE(soloA, soloB);

    for (const bool deleteFirstEarly : {true, false}) {
        SCOPED_TRACE(deleteFirstEarly ? "the first engine goes first" : "the second engine goes first");
        auto first = std::make_unique<Conversation>(a);
        auto second = std::make_unique<Conversation>(b);
        for (int tick = 0; tick < 5; ++tick) {
            first->Step();
            second->Step();
        }
        // One of them goes mid-conversation; the other talks on to its end.
        std::unique_ptr<Conversation>& gone = deleteFirstEarly ? first : second;
        std::unique_ptr<Conversation>& stays = deleteFirstEarly ? second : first;
        const std::vector<uint64_t> partial = gone->trace;
        gone.reset();
        while (stays->Step()) {
        }
        const std::vector<uint64_t>& full = deleteFirstEarly ? soloB : soloA;
        const std::vector<uint64_t>& cut = deleteFirstEarly ? soloA : soloB;
        EXPECT_EQ(stays->trace, full);
        EXPECT_EQ(partial, std::vector<uint64_t>(cut.begin(), cut.begin() + static_cast<long>(partial.size())));
    }
}

TEST(ManyEngines, ConversationsOnThreadsGiveTheSoloTraces) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2;
    std::vector<Script> scripts;
    for (int i = 0; i < kThreads * kPerThread; ++i) scripts.push_back(MakeScript(100 + static_cast<unsigned>(i), 20));
    std::vector<std::vector<uint64_t>> solo;
    for (const Script& s : scripts) solo.push_back(Alone(s));

    std::vector<std::vector<uint64_t>> threaded(scripts.size());
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread keeps its engines alive together, turn about.
            std::vector<std::unique_ptr<Conversation>> mine;
            for (int k = 0; k < kPerThread; ++k)
                mine.push_back(std::make_unique<Conversation>(scripts[t * kPerThread + k]));
            for (bool any = true; any;) {
                any = false;
                for (auto& c : mine) any = c->Step() || any;
            }
            for (int k = 0; k < kPerThread; ++k) threaded[static_cast<size_t>(t * kPerThread + k)] = mine[k]->trace;
        });
    }
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < scripts.size(); ++i)
        EXPECT_EQ(threaded[i], solo[i]) << "conversation with seed " << scripts[i].seed;
}

// The static reseed keeps its meaning for hosts with one engine: it reseeds
// the engines of the calling thread, and no other.
TEST(ManyEngines, SeedRandomReseedsOnlyTheCallingThreadsEngines) {
    const Script script = MakeScript(5, 25), otherScript = MakeScript(6, 25);
    const std::vector<uint64_t> solo = Alone(script), otherSolo = Alone(otherScript);

    std::promise<void> built, reseeded;
    std::vector<uint64_t> elsewhere;
    std::thread other([&] {
        // Alive on another thread while this one reseeds: left alone.
        Conversation c(otherScript);
        built.set_value();
        reseeded.get_future().wait();
        while (c.Step()) {
        }
        elsewhere = c.trace;
    });
    built.get_future().wait();
    Conversation here(Script{999, script.lines});
    KovaEngine::SeedRandom(script.seed);
    reseeded.set_value();
    while (here.Step()) {
    }
    other.join();
    EXPECT_EQ(here.trace, solo);
    EXPECT_EQ(elsewhere, otherSolo);
}

}  // namespace
