// A host whose own classes bear the engine's names: its Timer, Memory,
// Indices and GameInfo live beside kova's in one program. Their members are
// defined out of line, so that a name the engine left global would clash at
// compile time or be interposed at link time.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define KOVA_NO_GLOBAL_NAMES
#include <kova/Kova.h>

// The host's own game state, unrelated to the engine's.
struct GameInfo {
    int level = 0;
    std::string zone;
    void Describe() const;
};

class Timer {
public:
    void Start();
    int Ticks() const;

private:
    int ticks = 0;
};

struct Memory {
    std::vector<std::string> said;
    void Remember(const char* line);
};

struct Indices {
    int lines = 0;
    int replies = 0;
};

void GameInfo::Describe() const { std::printf("zone %s, level %d\n", zone.c_str(), level); }
void Timer::Start() { ++ticks; }
int Timer::Ticks() const { return ticks; }
void Memory::Remember(const char* line) { said.emplace_back(line); }

int main() {
    GameInfo game;
    game.level = 3;
    game.zone = "harbour";
    Timer timer;
    Memory memory;
    Indices indices;

    kova::KovaEngineDef def;
    def.seeded = true;
    def.seed = 4;
    kova::KovaEngine engine(def);
    kova::DataInterface data(engine);
    kova::IMInterface* link = kova::IMInterface::GetInstance();
    if (!link || link->Connect() != kova::GameInterface::Ok) return 1;

    // The engine's own record and timer, beside the host's.
    kova::GameInfo* record = kova::NewGameInfo();
    kova::StoreText(record->utterance, "hi");
    const bool recordOk = std::strcmp(record->utterance, "hi") == 0;
    kova::ReleaseGameInfo(record);
    const kova::Timer* iteration = data.GetIterationTimer();

    kova::ChatLineQueue waiting;
    kova::ChatTurnState state;
    waiting.Push("hi");
    bool heard = false;
    for (int tick = 0; tick < 10 && indices.replies == 0; ++tick) {
        timer.Start();
        waiting.Feed(*link, state);
        const kova::ChatTurnResult turn = kova::RunChatTurn(engine, data, *link, state);
        if (turn.ending != kova::ChatTurnResult::None) break;
        if (turn.playerLine[0]) {
            std::printf("player: %s\n", turn.playerLine);
            memory.Remember(turn.playerLine);
            ++indices.lines;
            heard = true;
        }
        if (heard && turn.shownReply[0]) {
            std::printf("Orvel (%s): %s\n", turn.shownEmote, turn.shownReply);
            memory.Remember(turn.shownReply);
            ++indices.replies;
        }
    }
    link->Disconnect();
    kova::IMInterface::ReleaseAllInstances();
    game.Describe();
    std::printf("%d ticks, %zu lines remembered, engine timer at %llu ticks a second\n", timer.Ticks(),
                memory.said.size(), static_cast<unsigned long long>(iteration ? iteration->ticksPerSecond : 0));
    return recordOk && iteration && indices.lines == 1 && indices.replies == 1 && memory.said.size() == 2 ? 0 : 1;
}
