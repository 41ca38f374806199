// The manual inside the game: the shipped HTML in a window of the program, so
// that "How To Play" works without a web browser. A browser is offered, not
// needed.
#ifndef IM_MANUAL_H
#define IM_MANUAL_H

#include <QDialog>
#include <QString>

class QTextBrowser;

class CManual : public QDialog {
public:
    explicit CManual(QWidget* parent);

    // Where the splash's address points (beside the program, else below the
    // working folder), if a file is there; else empty.
    static QString ManualPath();
    // Shows owner's manual window, made on first use.
    static CManual* ShowFor(QWidget* owner);

    QTextBrowser* Browser() const { return browser; }

private:
    QTextBrowser* browser;
};

#endif
