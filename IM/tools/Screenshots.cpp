// Plays a short conversation in the real windows and saves screenshots of the
// set-up page, the chat window and the Debug Information window, taken from
// the screen. Run under an X server (docs/screenshots/take.sh uses Xvfb).
//
//   im-screenshots [output folder]   (default: docs/screenshots)
#include <cstdio>

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <kova/KovaEngine.h>

#include "Debug.h"

#include <QTabWidget>
#include "IMApp.h"
#include "IMDialog.h"
#include "Resources.h"

namespace {

const char* const kLines[] = {
    "hi",
    "we need to talk",
    "i want to break up with you",
    "you never listen to me",
    "i'm sorry, but it's over",
    "yes. goodbye",
};
constexpr int kMostTicksPerReply = 12;

void Settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool Grab(const QWidget& window, const QString& path) {
    const QRect frame = window.frameGeometry();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                                                        frame.height());
    const bool saved = shot.save(path, "PNG");
    std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
    return saved;
}

int PartnerLines(const CIMDialog& chat) {
    return chat.Transcript().count(QStringLiteral("\r\n") + chat.PartnerName() + QStringLiteral(":\t"));
}

}  // namespace

int main(int argc, char** argv) {
    CIMApp app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argc > 1 ? argv[1] : "docs/screenshots"));
    if (!out.exists() && !QDir().mkpath(out.path())) return 1;

    CIMDialog chat;
    chat.SetPageRunner([&](CBitmapDialog& page) {
        page.InitDialog();
        page.show();
        Settle(500);
        if (page.ResourceId() == im::kSplashDialog) KovaEngine::SeedRandom(2004);
        if (page.ResourceId() == im::kSettingsDialog) Grab(page, out.filePath(QStringLiteral("setup.png")));
        for (QPushButton* button : page.findChildren<QPushButton*>())
            if (button->isDefault()) button->click();
        return page.result();
    });
    chat.InitDialog();
    if (chat.IsClosed()) return 1;
    // Room on the right for the debug window, which opens beside the chat.
    chat.move(40, 40);
    chat.OnToggle();

    for (const char* line : kLines) {
        chat.InputBox()->setText(QString::fromLatin1(line));
        chat.OnSend();
        const int before = PartnerLines(chat);
        for (int tick = 0; tick < kMostTicksPerReply && PartnerLines(chat) == before; ++tick) chat.Tick();
        Settle(150);
    }
    if (PartnerLines(chat) == 0) std::printf("note: the character said nothing\n");

    Settle(400);
    Grab(chat, out.filePath(QStringLiteral("chat.png")));
    chat.OpenDebugWindow();
    Settle(1500);
    if (CDebug* debug = chat.DebugWindow()) {
        Grab(*debug, out.filePath(QStringLiteral("debug.png")));
        // The same window on its "Why?" view of the last reply.
        debug->HistoryTabs()->setCurrentIndex(1);
        Settle(400);
        Grab(*debug, out.filePath(QStringLiteral("debug-why.png")));
    }
    chat.Shutdown();
    return 0;
}
