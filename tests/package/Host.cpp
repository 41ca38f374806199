// A chat through the installed engine with nothing but the installed header,
// on the turn path every chat host takes: the player's lines wait in a
// ChatLineQueue and each tick is one RunChatTurn. The reply to a line comes
// one to three ticks after it, so the host ticks on until it is shown. The
// engine's classes come unqualified through kova/Kova.h; the chat turn's
// helpers are written kova::.
#include <cstdio>

#include <kova/Kova.h>

int main() {
    KovaEngine engine;
    KovaEngine::SeedRandom(4);
    DataInterface data(engine);
    IMInterface* link = IMInterface::GetInstance();
    if (!link || link->Connect() != GameInterface::Ok) return 1;

    kova::ChatLineQueue waiting;
    kova::ChatTurnState state;
    int answered = 0;
    for (const char* line : {"hi", "i want to break up with you"}) {
        waiting.Push(line);
        bool heard = false;
        bool replied = false;
        for (int tick = 0; tick < 10 && !replied; ++tick) {
            waiting.Feed(*link, state);
            const kova::ChatTurnResult turn = kova::RunChatTurn(engine, data, *link, state);
            if (turn.ending != kova::ChatTurnResult::None) break;
            if (turn.playerLine[0]) {
                std::printf("player: %s\n", turn.playerLine);
                heard = true;
            }
            if (turn.shownReply[0]) std::printf("Orvel (%s): %s\n", turn.shownEmote, turn.shownReply);
            replied = heard && turn.shownReply[0];
        }
        if (replied) ++answered;
    }
    link->Disconnect();
    IMInterface::ReleaseAllInstances();
    return answered == 2 ? 0 : 1;
}
