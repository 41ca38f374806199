// Numbers of the program's windows, pictures and controls. Pictures and the
// icon are painted at start-up (Pictures.h); the numbers name their roles.
#ifndef IM_RESOURCES_H
#define IM_RESOURCES_H

namespace im {

enum DialogId {
    kChatDialog = 102,
    kDebugDialog = 131,
    kSplashDialog = 132,
    kSettingsDialog = 133,
    kPanelDialog = 140,
    kEndingDialog = 134,
    kManualDialog = 135,
};

enum PictureId {
    kSplashPicture = 136,
    kStoryPicture = 141,
    kSetupPicture = 142,
    kGradientPicture = 143,
    kSuccessPicture = 144,
    kFailurePicture = 145,
};

enum IconId { kApplicationIcon = 128 };

// Page pictures are exactly the size of their window.
constexpr int kPageWidth = 480;
constexpr int kPageHeight = 320;

}  // namespace im

#endif
