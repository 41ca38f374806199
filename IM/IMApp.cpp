#include "IMApp.h"

#include <QDeadlineTimer>
#include <QFont>
#include <QStyleFactory>
#include <QWindow>

#include "IMDialog.h"
#include "Pictures.h"
#include "StartupTimeline.h"

using namespace kova;

CIMApp::CIMApp(int& argc, char** argv) : QApplication(argc, argv) {
    // The start-up pages close while the chat window is still hidden; that is
    // not the end of the program.
    setQuitOnLastWindowClosed(false);
    quitAfterStartUp = arguments().contains(QStringLiteral("--quit-after-start-up"));
    const qsizetype content = arguments().indexOf(QStringLiteral("--content"));
    if (content >= 0 && content + 1 < arguments().size()) contentFolder = arguments().at(content + 1).toStdString();
    ApplyLook();
}

void CIMApp::ApplyLook() {
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
    // An 8-point dialog font at 96 dots per inch, the size the dialog units
    // were measured with.
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    QApplication::setFont(font);
    QApplication::setWindowIcon(im::ApplicationIcon());
}

bool CIMApp::InitInstance() {
    CIMDialog dialog;
    dialog.SetContentFolder(contentFolder);
    im::startup::Mark("windows built");
    if (quitAfterStartUp) {
        // The splash starts as always, then the game shuts down instead of
        // waiting for Start; a window not on the screen yet is waited for.
        dialog.SetPageRunner([this, &dialog](CBitmapDialog& page) {
            page.InitDialog();
            const QDeadlineTimer patience(10000);
            while (!firstWindowShown && !patience.hasExpired())
                processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents, 50);
            dialog.Shutdown();
            return static_cast<int>(QDialog::Rejected);
        });
    }
    dialog.DoModal();
    return false;
}

// A window's expose is handled by painting it and handing the picture to the
// display, so once the first one has been delivered the player sees a window.
bool CIMApp::notify(QObject* receiver, QEvent* event) {
    const bool handled = QApplication::notify(receiver, event);
    if (!firstWindowShown && event->type() == QEvent::Expose) {
        const auto* window = qobject_cast<QWindow*>(receiver);
        if (window && window->isExposed()) {
            firstWindowShown = true;
            im::startup::Mark("first window");
        }
    }
    return handled;
}
