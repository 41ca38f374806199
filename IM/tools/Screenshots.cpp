// Plays a conversation in the real windows and saves screenshots of the set-up
// page, the chat window, the Debug Information window beside it and the ending
// page with its summary, taken from the screen. Run under an X server
// (docs/screenshots/take.sh uses Xvfb).
//
//   im-screenshots [output folder]   (default: docs/screenshots)
#include <cstdio>

#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <kova/KovaEngine.h>

#include "Debug.h"
#include "Ending.h"
#include "IMApp.h"
#include "IMDialog.h"
#include "Resources.h"

using namespace kova;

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

// Then on to the end, holding firm.
const char* const kToTheEnd[] = {
    "it's not you, it's me",
    "no",
    "i just don't love you anymore",
    "yes",
    "i'm sorry",
    "no",
    "it's over",
    "please stop",
    "i'm sure",
    "it's over",
    "i'm breaking up with you",
    "my mind is made up",
    "yes",
    "i'm sure",
    "it's over",
    "i'm dumping you",
    "yes",
};
constexpr int kMostTicks = 400;

void Settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool GrabArea(const QRect& frame, const QString& path) {
    const QPixmap shot =
        QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    const bool saved = shot.save(path, "PNG");
    std::printf("%s %s\n", saved ? "saved" : "could not save", qPrintable(path));
    return saved;
}

bool Grab(const QWidget& window, const QString& path) { return GrabArea(window.frameGeometry(), path); }

// Two windows side by side as they stand on the screen, on a plain desk.
bool GrabBoth(const QWidget& left, const QWidget& right, const QString& path) {
    const QRect area = left.frameGeometry().united(right.frameGeometry());
    QPixmap both(area.size());
    both.fill(QColor(0xd5, 0xdb, 0xe3));
    QPainter painter(&both);
    for (const QWidget* window : {&left, &right}) {
        const QRect frame = window->frameGeometry();
        painter.drawPixmap(
            frame.topLeft() - area.topLeft(),
            QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()));
    }
    painter.end();
    const bool saved = both.save(path, "PNG");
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
    chat.SetSeed(2004);
    chat.SetPageRunner([&](CBitmapDialog& page) {
        page.InitDialog();
        page.show();
        Settle(500);
        if (page.ResourceId() == im::kSettingsDialog) Grab(page, out.filePath(QStringLiteral("setup.png")));
        if (page.ResourceId() == im::kEndingDialog) {
            Grab(page, out.filePath(QStringLiteral("ending.png")));
            page.findChild<QPushButton*>(QStringLiteral("next"))->click();
        }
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
    // The Debug window opens beside the chat; both are in the picture.
    if (CDebug* debug = chat.DebugWindow()) {
        debug->WatchNames()->setText(QStringLiteral("player-dumps, initial-question, agent-turn, the-topic"));
        Settle(200);
        GrabBoth(chat, *debug, out.filePath(QStringLiteral("debug.png")));
        // The same window on its "Why?" view of the last reply, asked why a
        // generator did not fire.
        debug->WhyNotGenerator()->setCurrentIndex(
            debug->WhyNotGenerator()->findText(QStringLiteral("actual-resignation:s1")));
        debug->WhyNotButton()->click();
        debug->HistoryTabs()->setCurrentIndex(1);
        Settle(400);
        Grab(*debug, out.filePath(QStringLiteral("debug-why.png")));
        debug->HistoryTabs()->setCurrentIndex(0);
        debug->hide();
    }

    for (const char* line : kToTheEnd) {
        if (chat.HasEnded()) break;
        chat.InputBox()->setText(QString::fromLatin1(line));
        chat.OnSend();
        for (int tick = 0; tick < 3 && !chat.HasEnded(); ++tick) chat.Tick();
    }
    for (int tick = 0; tick < kMostTicks && !chat.HasEnded(); ++tick) chat.Tick();
    if (!chat.HasEnded()) std::printf("note: the conversation did not end\n");
    chat.Shutdown();
    return 0;
}
