// Two turns of a chat through the installed engine and its chat link, with
// nothing but the installed header.
#include <cstdio>
#include <cstring>

#include <kova/Kova.h>

int main() {
    KovaEngine engine;
    KovaEngine::SeedRandom(4);
    IMInterface* link = IMInterface::GetInstance();
    if (!link || link->Connect() != GameInterface::Ok) return 1;
    int replies = 0;
    for (const char* text : {"hi", "i want to break up with you"}) {
        char line[256];
        std::snprintf(line, sizeof line, "%s", text);
        link->SendString(line);
        engine.ProcessGameInfo(link);
        char reply[256];
        char emote[256];
        link->ReceiveUtteranceString(reply, sizeof reply);
        link->ReceiveEmoteString(emote, sizeof emote);
        std::printf("player: %s\nOrvel (%s): %s\n", text, emote, reply);
        if (reply[0]) ++replies;
    }
    link->Disconnect();
    IMInterface::ReleaseAllInstances();
    return replies > 0 ? 0 : 1;
}
