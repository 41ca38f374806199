// The Debug Information window's "Reload" page: the content folder compiled
// again and the conversation so far played on it, for a writer editing it.
#include <cmath>

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "ContentReload.h"
#include "Debug.h"
#include "DialogUnits.h"
#include "History.h"
#include "IMDialog.h"

using namespace kova;

void CDebug::BuildReloadView() {
    using im::DialogRect;
    reloadPage = new QWidget(historyTabs);
    reloadButton = new QPushButton(QStringLiteral("Reload content"), reloadPage);
    reloadButton->setObjectName(QStringLiteral("reloadContent"));
    reloadButton->setGeometry(DialogRect(2, 2, 62, 13));
    watchBox = new QCheckBox(QStringLiteral("Watch files"), reloadPage);
    watchBox->setObjectName(QStringLiteral("watchContent"));
    watchBox->setGeometry(DialogRect(68, 2, 54, 13));
    folderLabel = new QLabel(reloadPage);
    folderLabel->setObjectName(QStringLiteral("contentFolder"));
    folderLabel->setGeometry(DialogRect(126, 2, 170, 13));
    reloadView = new QPlainTextEdit(reloadPage);
    reloadView->setObjectName(QStringLiteral("reloadView"));
    reloadView->setReadOnly(true);
    reloadView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont fixed(QStringLiteral("DejaVu Sans Mono"));
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPointSize(8);
    reloadView->setFont(fixed);
    reloadView->setGeometry(DialogRect(0, 17, 290, 200));
    historyTabs->addTab(reloadPage, QStringLiteral("Reload"));
    // The folder the chat plays, when it was started with one.
    SetContentFolder(contentFolder.isEmpty() ? QString::fromStdString(owner->ContentFolder()) : contentFolder);

    // Each start() begins the 150 ms again, so changes at 0, 60 and 120 ms lead to one reload, at
    // about 270 ms.
    reloadSoon.setSingleShot(true);
    reloadSoon.setInterval(150);
    connect(&reloadSoon, &QTimer::timeout, this, [this] { ReloadContent(); });
    connect(reloadButton, &QPushButton::clicked, this, [this] { ReloadContent(); });
    connect(watchBox, &QCheckBox::toggled, this, [this](bool on) { WatchContent(on); });
}

// May run before BuildReloadView has made the label: the folder is then just stored, and the page
// picks it up when it is built.
void CDebug::SetContentFolder(const QString& folder) {
    contentFolder = folder;
    if (folderLabel)
        folderLabel->setText(folder.isEmpty() ? QStringLiteral("the built-in character: Reload asks for a folder")
                                              : folder);
    // WatchContent drops the old watcher first, so a running watch moves to the new folder instead
    // of covering both.
    if (watcher) WatchContent(true);
}

// Turning it on twice leaves one watcher; off, or no folder, leaves a null pointer, which
// SetContentFolder reads as not watching.
void CDebug::WatchContent(bool on) {
    delete watcher;
    watcher = nullptr;
    if (!on || contentFolder.isEmpty()) return;
    watcher = new QFileSystemWatcher(this);
    // Editors often replace a file rather than write it, which ends the
    // watch on it: every change watches the folder's files afresh.
    const auto watchAll = [this] {
        // files() leaves directories out, so the watch on the folder itself stays. Qt warns about
        // an empty list, hence the tests here and before addPaths.
        if (!watcher->files().isEmpty()) watcher->removePaths(watcher->files());
        QStringList files;
        for (const QString& name : QDir(contentFolder).entryList(QDir::Files))
            files << QDir(contentFolder).filePath(name);
        if (!files.isEmpty()) watcher->addPaths(files);
    };
    // The folder's own watch reports files added, removed or renamed, so a file that is gone for a
    // moment while it is replaced is picked up when it returns.
    watcher->addPath(contentFolder);
    watchAll();
    // The lambda is captured by copy because the local one is gone when the signal comes; the copy
    // reads the watcher member at that time.
    connect(watcher, &QFileSystemWatcher::fileChanged, this, [this, watchAll] {
        watchAll();
        reloadSoon.start();
    });
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, [this, watchAll] {
        watchAll();
        reloadSoon.start();
    });
}

void CDebug::ReloadContent() {
    // Cancelling the dialog leaves everything as it was. A chosen folder is stored before the
    // compile, so it is kept for the next try even if that fails.
    if (contentFolder.isEmpty()) {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, QStringLiteral("The character's content folder"));
        if (chosen.isEmpty()) return;
        SetContentFolder(chosen);
    }
    // The chat takes the reloaded engine unless its conversation is over.
    const bool goesOn = owner->Engine() && !owner->HasEnded();
    // The owner may swap its engine in this call and rebind this window to it, which is why goesOn
    // is read before and the page is written after.
    const kova::reload::Outcome outcome = owner->ReloadContent(contentFolder.toStdString(), 30);
    QString text;
    if (!outcome.compiled) {
        text = QStringLiteral("%1 does not compile; the content before stays.\n\n%2")
                   .arg(contentFolder, QString::fromStdString(outcome.errors));
    } else {
        // The three strings go in one arg() call, which fills %3, %4 and %5 together, so a percent
        // sign and digit inside the transcript is not taken for a place marker. 0.2346 seconds
        // show as 235 ms.
        text = QStringLiteral(
                   "Reloaded in %1 ms; replies changed: %2. %5\n\n"
                   "The conversation on the content now:\n%3\nWhat changed (A: in the window, B: now):\n%4")
                   .arg(std::lround(outcome.seconds * 1000.0))
                   .arg(outcome.changes.changedReplies.size())
                   .arg(QString::fromStdString(kova::reload::TranscriptText(outcome.replay)),
                        QString::fromStdString(outcome.report),
                        !goesOn ? QStringLiteral("The conversation has ended: the chat stays as it was.")
                        : outcome.replay.outcome != ReplayResult::Unfinished
                            ? QStringLiteral("On the content now the conversation is over: the chat ends.")
                            : QStringLiteral("The chat goes on with the content now."));
    }
    reloadView->setPlainText(text);
    historyTabs->setCurrentWidget(reloadPage);
}
