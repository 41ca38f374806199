#include "Splash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "DialogUnits.h"
#include "Manual.h"
#include "Resources.h"
#include "StartupTimeline.h"

using namespace kova;

CSplash::CSplash(QWidget* parent) : CBitmapDialog(im::kSplashDialog, parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(im::DialogSize(300, 150));
    okButton = new QPushButton(QStringLiteral("Start!"), this);
    okButton->setObjectName(QStringLiteral("ok"));
    okButton->setDefault(true);
    howToPlayButton = new QPushButton(QStringLiteral("How To Play"), this);
    howToPlayButton->setObjectName(QStringLiteral("howToPlay"));
    howToPlayButton->setAutoDefault(false);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(howToPlayButton, &QPushButton::clicked, this, [this] { OpenManual(); });
}

void CSplash::SetCallback(Callback function, CIMDialog* window) {
    callback = function;
    owner = window;
}

QUrl CSplash::ManualUrl() { return ManualUrl(QCoreApplication::applicationDirPath(), QDir::currentPath()); }

// The copy beside the program wins: an installed or relocated game, and the
// build tree, which holds a copy in the same place. A program started in the
// project folder without it still finds the source.
QUrl CSplash::ManualUrl(const QString& programDir, const QString& workingDir) {
    const QString besideProgram = QDir(programDir).filePath(QStringLiteral(KOVA_MANUAL_FROM_PROGRAM));
    if (QFileInfo(besideProgram).isFile()) return QUrl::fromLocalFile(QDir::cleanPath(besideProgram));
    return QUrl::fromLocalFile(QDir(workingDir).filePath(QStringLiteral("Documentation/HowToPlay.html")));
}

// In a window of the game's own: no web browser is needed.
void CSplash::OpenManual() { CManual::ShowFor(this); }

namespace {
constexpr int kExposeWaitMs = 500;
}  // namespace

void CSplash::OnInitDialog() {
    PlaceAsPage(im::kSplashPicture, okButton, howToPlayButton, 8);
    okButton->setText(QStringLiteral("Loading, please wait..."));
    okButton->hide();
    howToPlayButton->hide();
    show();
    // Building the engine holds the thread; let the picture reach the screen
    // first, but take no input meanwhile. A display exposes a new window a
    // little after it is shown (later still on a busy machine): wait for
    // that, but never long, in case it is never exposed.
    QTimer longest;
    longest.setSingleShot(true);
    longest.start(kExposeWaitMs);  // its timeout also ends the wait below
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    while (!(windowHandle() && windowHandle()->isExposed()) && longest.isActive())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    repaint();
    if (callback && owner) callback(*owner);
    im::startup::Mark("engine built");
    okButton->setText(QStringLiteral("Start >>"));
    okButton->show();
    howToPlayButton->show();
    okButton->setFocus();
    repaint();
    im::startup::Mark("ready");
}
