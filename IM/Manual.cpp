/*
 * Shows the HTML manual in a window that each owner keeps and reuses. ShowFor looks for it among
 * the owner's children and builds it only when none is found. The constructor resolves the path
 * once, then loads the page or explains where the game looked.
 */
#include "Manual.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "Splash.h"

using namespace kova;

namespace {

const char* const kManual = "Documentation/HowToPlay.html";

}  // namespace

CManual::CManual(QWidget* parent) : QDialog(parent) {
    // ShowFor finds the window by this name; changed here alone, every call would build another
    // window.
    setObjectName(QStringLiteral("manual"));
    setWindowTitle(QStringLiteral("How To Play"));
    resize(640, 600);
    browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("manualText"));
    // Web links go to the desktop's browser; otherwise QTextBrowser would try to load them as its
    // own pages.
    browser->setOpenExternalLinks(true);
    auto* external = new QPushButton(QStringLiteral("Open in &browser"), this);
    external->setObjectName(QStringLiteral("openInBrowser"));
    external->setAutoDefault(false);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("close"));
    close->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(external);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser);
    layout->addLayout(buttons);

    const QString path = ManualPath();
    if (path.isEmpty()) {
        browser->setPlainText(QStringLiteral("The manual was not found: the game looks for it beside the program, "
                                             "and as %1 below the folder it was started from.")
                                  .arg(QString::fromLatin1(kManual)));
        external->setEnabled(false);
    } else {
        browser->setSource(QUrl::fromLocalFile(path));
    }
    // The path is captured by value because the local is gone by the time of a click.
    connect(external, &QPushButton::clicked, this, [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
}

QString CManual::ManualPath() {
    const QString path = CSplash::ManualUrl().toLocalFile();
    // An empty path or a folder fails isFile, so both give the empty string.
    return QFileInfo(path).isFile() ? QFileInfo(path).absoluteFilePath() : QString();
}

CManual* CManual::ShowFor(QWidget* owner) {
    auto* manual = owner->findChild<CManual*>(QStringLiteral("manual"), Qt::FindDirectChildrenOnly);
    if (!manual) manual = new CManual(owner);
    manual->show();
    // show does nothing for a window already visible, perhaps behind others, so it is also raised
    // and activated.
    manual->raise();
    manual->activateWindow();
    return manual;
}
