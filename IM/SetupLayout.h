// Where the set-up page's controls sit, and the sentence painted around them.
// Both the dialog and its backdrop read these, so the words stay beside the
// boxes they frame. Rectangles are in dialog units (left, top, width, height).
#ifndef IM_SETUPLAYOUT_H
#define IM_SETUPLAYOUT_H

namespace im::setup {

struct Spot {
    int left, top, width, height;
};

enum ControlId {
    kMyNameBox = 1009,
    kPartnerNameBox = 1010,
    kMySexList = 1011,
    kPartnerRoleList = 1012,
    kDescriptionList = 1013,
    kFeelingList = 1015,
};

constexpr Spot kMyName{88, 58, 60, 12};
constexpr Spot kMySex{211, 58, 47, 12};
constexpr Spot kPartnerRole{49, 71, 50, 12};
constexpr Spot kPartnerName{151, 71, 81, 12};

enum class Align { Left, Centre, Right };

struct Words {
    const char* text;
    Spot spot;
    Align align;
};

// "My name is [Alice] and I am a [woman]."
// "My [boyfriend] is called [Bob]."
// clang-format off
constexpr Words kSentenceFrame[] = {
    {"My name is", {10, 58, 76, 12}, Align::Right},
    {"and I am a", {150, 58, 59, 12}, Align::Centre},
    {".", {259, 58, 8, 12}, Align::Left},
    {"My", {10, 71, 37, 12}, Align::Right},
    {"is called", {101, 71, 48, 12}, Align::Centre},
    {".", {233, 71, 8, 12}, Align::Left},
    {"Tonight I am going to tell them it's over.", {33, 90, 270, 12}, Align::Left},
};
// clang-format on

constexpr const char* kHint = "Change the names if you like, then press Play!";

}  // namespace im::setup

#endif
