// Plays the character on a terminal through the console link.
#include <cstdio>
#include <cstring>

#include <kova/Kova.h>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("usage: %s\n\nTalk to Orvel on this terminal. Answer y to type a line as\n"
                        "  <your name> <one-word emote> <text>\n"
                        "n to let a moment pass in silence, q to quit.\n",
                        argv[0]);
            return 0;
        }
        std::fprintf(stderr, "%s: unknown option '%s' (try --help)\n", argv[0], argv[i]);
        return 2;
    }

    KovaEngine engine;
    ConsoleInterface* link = ConsoleInterface::GetInstance();
    if (!link) {
        std::fprintf(stderr, "%s: could not create the console link\n", argv[0]);
        return 1;
    }
    link->Connect();
    while (link->IsConnected()) {
        engine.ProcessGameInfo(link);
        // At the end of input the link runs empty iterations; stop there.
        if (std::feof(stdin)) break;
    }
    link->Disconnect();
    ConsoleInterface::ReleaseAllInstances();
    return 0;
}
