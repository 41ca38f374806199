#include <cstdio>
#include <cstring>

#include <string>
#include <thread>
#include <vector>

#include <fontconfig/fontconfig.h>

#include <kova/Content.h>
#include <kova/ContentError.h>

#include "IMApp.h"
#include "StartupTimeline.h"

using namespace kova;

int main(int argc, char** argv) {
    im::startup::Mark("main");
    // Answered before Qt starts, so that it needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "usage: %s [--quit-after-start-up] [--content DIR] [Qt options]\n\n"
                "The chat window of the game: choose both names, then end the relationship\n"
                "over chat while Orvel answers.\n\n"
                "options:\n"
                "  --help                 show this text\n"
                "  --quit-after-start-up  end as soon as the title screen offers Start, for\n"
                "                         timing the start-up (KOVA_STARTUP_TIMELINE=1 prints\n"
                "                         its steps on standard error)\n"
                "  --content DIR          play the character of the content folder DIR (see\n"
                "                         sundertalk-content) instead of the built-in one\n"
                "  -platform NAME         Qt's display platform, e.g. xcb, wayland or offscreen\n"
                "  -display DISPLAY       the X display to open\n",
                argv[0]);
            return 0;
        }
    }
    // A content folder is checked before any window opens: every problem at
    // once, on standard error.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--content") != 0) continue;
        if (i + 1 >= argc || !*argv[i + 1]) {
            std::fprintf(stderr, "%s: --content needs a folder\n", argv[0]);
            return 2;
        }
        const std::vector<std::string> problems = kova::CheckContent(argv[i + 1]);
        if (!problems.empty()) {
            std::fprintf(stderr, "%s: the character's content does not compile:\n", argv[0]);
            for (const std::string& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
            return kova::kContentErrorStatus;
        }
    }
    // Qt's first text reads the system's font configuration and font caches,
    // some milliseconds of XML on the way to the first window: read them on a
    // thread of their own while Qt connects to the display and loads its
    // plugins. Loading it is safe from two threads at once; Qt then finds it
    // loaded.
    const std::jthread fonts([] { FcInit(); });
    CIMApp app(argc, argv);
    im::startup::Mark("application");
    if (app.InitInstance()) return app.exec();
    return 0;
}
