#include <cstdio>
#include <cstring>

#include "IMApp.h"

int main(int argc, char** argv) {
    // Answered before Qt starts, so that it needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "usage: %s [Qt options]\n\n"
                "The chat window of the game: choose both names, then end the relationship\n"
                "over chat while Orvel answers.\n\n"
                "options:\n"
                "  --help            show this text\n"
                "  -platform NAME    Qt's display platform, e.g. xcb, wayland or offscreen\n"
                "  -display DISPLAY  the X display to open\n",
                argv[0]);
            return 0;
        }
    }
    CIMApp app(argc, argv);
    if (app.InitInstance()) return app.exec();
    return 0;
}
