// The title splash: shown while the engine is built, then offers "Start >>"
// and the manual.
#ifndef IM_SPLASH_H
#define IM_SPLASH_H

#include <QUrl>

#include <kova/GameInterface.h>

#include "BitmapDialog.h"

class CIMDialog;

class CSplash : public CBitmapDialog {
public:
    using Callback = kova::GameInterface::Result (*)(CIMDialog& owner);

    explicit CSplash(QWidget* parent);

    // The start-up step run while the splash is up, and the window it works on.
    void SetCallback(Callback function, CIMDialog* window);

    // The manual, as a file address: the one installed beside the program,
    // else Documentation/HowToPlay.html below the working directory.
    static QUrl ManualUrl();
    static QUrl ManualUrl(const QString& programDir, const QString& workingDir);
    void OpenManual();

protected:
    void OnInitDialog() override;

private:
    Callback callback = nullptr;
    CIMDialog* owner = nullptr;
    QPushButton* okButton;
    QPushButton* howToPlayButton;
};

#endif
