// Shared helpers for the chat window's tests: the application object, a chat
// link whose character follows a script, and a runner that answers pages.
#ifndef TESTS_IM_IMTESTSUPPORT_H
#define TESTS_IM_IMTESTSUPPORT_H

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QUrl>

#include <kova/IMInterface.h>

#include "IMDialog.h"

class QApplication;

namespace imtest {

// Made once, on the offscreen platform, with the program's look.
QApplication& App();

// Installed as the chat link before the engine loads. The engine still runs
// every iteration; the script then decides what the character said.
class ScriptedLink : public kova::IMInterface {
public:
    static ScriptedLink* Install();

    Result PostInfo(const kova::GameInfo* info) override;
    Result GetInfo(kova::GameInfo** info) override;

    std::deque<std::string> replies;  // one per iteration; none means silence
    // Whether a scripted reply is echoed back as the next input, as the
    // engine's own are: a line sent meanwhile then waits in the link.
    bool echo = false;
    std::vector<std::string> playerLines;  // what the engine was given to read
    int iterations = 0;
    // Whether the last instance was disconnected before it was destroyed.
    static bool disconnectedWhenReleased;

protected:
    ScriptedLink() = default;
    ~ScriptedLink() override;
};

// Answers every page with its default button, or with Escape for the pages
// listed, without a modal loop. Pages are known by their picture (panels) or
// their dialog number.
struct PageScript {
    std::vector<int> seen;
    std::set<int> escapeOn;
    // Pages without a default button (the endings) are answered with the
    // button of this name.
    std::string press = "next";
    std::function<void(CBitmapDialog&)> inspect;  // sees each page before it is answered

    CIMDialog::PageRunner Runner();
    static int Key(const CBitmapDialog& page);
};

// Catches the addresses the desktop is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    explicit UrlCatcher(const QString& scheme);
    ~UrlCatcher() override;
    std::vector<QUrl> opened;

public slots:
    void Open(const QUrl& url);

private:
    QString scheme;
};

// The transcript's lines without their line ends.
std::vector<std::string> Lines(const QString& transcript);

}  // namespace imtest

#endif
