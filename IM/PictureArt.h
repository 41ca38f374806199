// What each page picture shows, as data for the painter in Pictures.cpp.
#ifndef IM_PICTUREART_H
#define IM_PICTUREART_H

#include <vector>

#include <QRgb>

namespace im {

struct Theme {
    QRgb top, bottom;  // the backdrop's vertical gradient
    QRgb ink;          // title and body text
    QRgb accent;       // the player's chat bubbles, rules and marks
};

struct Bubble {
    const char* text;
    bool mine;  // the player's own line: right-aligned, in the accent colour
};

enum class Layout {
    Title,     // a centred title over a short exchange of chat bubbles
    Story,     // a title, a tagline and paragraphs
    Sentence,  // a title and the set-up page's sentence frame
};

struct PageArt {
    int pictureId;
    Layout layout;
    Theme theme;
    const char* title;
    const char* tagline;
    std::vector<const char*> paragraphs;
    std::vector<Bubble> bubbles;
};

// Every page picture, in no particular order.
const std::vector<PageArt>& PageCatalogue();

}  // namespace im

#endif
