#include "Manual.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char* const kManual = "Documentation/HowToPlay.html";

}  // namespace

CManual::CManual(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("manual"));
    setWindowTitle(QStringLiteral("How To Play"));
    resize(640, 600);
    browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("manualText"));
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
        browser->setPlainText(QStringLiteral("The manual was not found: the game looks for %1 below the folder it "
                                             "was started from, and beside the program.")
                                  .arg(QString::fromLatin1(kManual)));
        external->setEnabled(false);
    } else {
        browser->setSource(QUrl::fromLocalFile(path));
    }
    connect(external, &QPushButton::clicked, this,
            [path] { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
}

QString CManual::ManualPath() {
    const QString manual = QString::fromLatin1(kManual);
    const QDir program(QCoreApplication::applicationDirPath());
    // The working folder first (play.sh starts there), then the source tree
    // above a build folder, then an installed share folder.
    const QString candidates[] = {
        QDir::current().filePath(manual),
        program.filePath(QStringLiteral("../../") + manual),
        program.filePath(QStringLiteral("../") + manual),
        program.filePath(QStringLiteral("../share/sundertalk/") + manual),
    };
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isFile()) return QFileInfo(candidate).absoluteFilePath();
    return QString();
}

CManual* CManual::ShowFor(QWidget* owner) {
    auto* manual = owner->findChild<CManual*>(QStringLiteral("manual"), Qt::FindDirectChildrenOnly);
    if (!manual) manual = new CManual(owner);
    manual->show();
    manual->raise();
    manual->activateWindow();
    return manual;
}
