/*
 * Holds the wording, layout and colours of the page pictures as plain data, so a text or tint can
 * change without touching the painting code. PageCatalogue() hands out one shared table, which the
 * functions in Pictures.cpp search by picture number; an entry's layout then decides which of its
 * fields are drawn.
 */
#include "PictureArt.h"
#include "Resources.h"

namespace im {

namespace {

// Values are 0xAARRGGBB in the order top, bottom, ink, accent. The painter drops the leading alpha
// byte and sets its own where it wants transparency.
constexpr Theme kNight{0xff18243f, 0xff3d5a88, 0xfff4f7fb, 0xff4a90e2};
constexpr Theme kDusk{0xff2b1d45, 0xff9c4d68, 0xfffbf4f1, 0xfff2a65a};
constexpr Theme kPaper{0xffe3eefa, 0xffffffff, 0xff1f2d3d, 0xff2f6db5};
constexpr Theme kDawn{0xffffd9a0, 0xfffff8ec, 0xff4a2f14, 0xffd9792b};
constexpr Theme kRain{0xff5b6573, 0xff262b33, 0xffeef1f5, 0xff8fa3bf};

}  // namespace

const std::vector<PageArt>& PageCatalogue() {
    // Built on the first call and kept until exit, so references to entries stay valid between
    // calls. An unused tagline must be "" and not null, because the heading painter reads its
    // first character.
    static const std::vector<PageArt> pages = {
        {kSplashPicture,
         Layout::Title,
         kNight,
         "Sundertalk",
         "Some conversations are hard to end.",
         {},
         {{"hey. we need to talk.", true}, {"uh oh... about what? :)", false}}},

        {kStoryPicture,
         Layout::Story,
         kDusk,
         "Tonight, it ends.",
         "Three weeks. That's all it took.",
         {"It started with a joke in a chat room. Since then: goodnight messages, pet names, "
          "and plans you keep dodging. It isn't working, and deep down you both know it.",
          "Tonight you log on and end it. Over chat, because face to face you would lose "
          "your nerve.",
          "They won't make it easy: questions, wrong guesses, arguments, pleading, guilt. "
          "Be honest, be firm, and whatever you do, don't just go quiet."},
         {}},

        {kSetupPicture, Layout::Sentence, kPaper, "Who's who", "", {}, {}},

        {kSuccessPicture,
         Layout::Story,
         kDawn,
         "It's over.",
         "You ended it.",
         {"The typing stopped and started a dozen times. Then, at last: \u201cokay. I get "
          "it.\u201d",
          "You kept saying it until he accepted it. You close the window and breathe out."},
         {}},

        {kFailurePicture,
         Layout::Story,
         kRain,
         "Left on read.",
         "The chat went quiet.",
         {"You went quiet, and after a while they stopped asking what was wrong. The window "
          "sits there with the cursor blinking.",
          "Tomorrow morning there will be a cheerful good-morning message, as if nothing "
          "happened. Next time, say it, and keep saying it until they hear you."},
         {}},
    };
    return pages;
}

}  // namespace im
