#include "ImTestSupport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QPushButton>
#include <QTest>

#include "Ending.h"
#include "IMApp.h"
#include "Panel.h"

using namespace kova;

namespace imtest {

QApplication& App() {
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so both must live as long as the
        // application does.
        static int argc = 1;
        static char name[] = "im-test";
        static char* argv[] = {name, nullptr};
        auto* made = new QApplication(argc, argv);
        made->setQuitOnLastWindowClosed(false);
        CIMApp::ApplyLook();
        return made;
    }();
    return *app;
}

bool ScriptedLink::disconnectedWhenReleased = false;

ScriptedLink::~ScriptedLink() { disconnectedWhenReleased = !connected; }

ScriptedLink* ScriptedLink::Install() {
    // Releases earlier instances before the assignment below replaces the singleton pointer.
    IMInterface::ReleaseAllInstances();
    auto* link = new ScriptedLink;
    _singleton = link;
    return link;
}

GameInterface::Result ScriptedLink::GetInfo(GameInfo** info) {
    const Result result = IMInterface::GetInfo(info);
    // Echoed replies come back with another speaker, so only the player's lines are recorded.
    if (*info && (*info)->hasSpeech && std::string((*info)->speaker) == "dumper-name")
        playerLines.emplace_back((*info)->utterance);
    return result;
}

GameInterface::Result ScriptedLink::PostInfo(const GameInfo* info) {
    IMInterface::PostInfo(info);
    ++iterations;
    // The scripted character replaces the engine's: nothing of its own is
    // shown or echoed back.
    kova::ReleaseGameInfo(pending);
    pending = nullptr;
    outUtterance[0] = 0;
    // An empty reply uses up one iteration in silence: with "" and "hi" queued, the first post
    // says nothing and the second says "hi". Only non-empty replies are echoed.
    if (!replies.empty()) {
        kova::StoreText(outUtterance, replies.front().c_str());
        if (echo && !replies.front().empty()) {
            pending = kova::NewGameInfo();
            pending->hasSpeech = 1;
            kova::StoreText(pending->speaker, "Orvel");
            kova::StoreText(pending->utterance, replies.front().c_str());
        }
        replies.pop_front();
    }
    return Ok;
}

int PageScript::Key(const CBitmapDialog& page) {
    if (const auto* panel = dynamic_cast<const CPanel*>(&page)) return panel->Picture();
    if (const auto* ending = dynamic_cast<const CEnding*>(&page)) return ending->Picture();
    return page.ResourceId();
}

CIMDialog::PageRunner PageScript::Runner() {
    // The runner captures this, so the PageScript must outlive the dialog that uses it.
    return [this](CBitmapDialog& page) {
        page.InitDialog();
        page.show();
        const int key = Key(page);
        seen.push_back(key);
        if (inspect) inspect(page);
        if (escapeOn.count(key)) {
            QTest::keyClick(&page, Qt::Key_Escape);
        } else {
            // Stops a second default button from answering a page that has already ended.
            bool pressed = false;
            for (QPushButton* button : page.findChildren<QPushButton*>())
                if (button->isDefault() && !pressed) {
                    button->click();
                    pressed = true;
                }
            if (!pressed)
                if (auto* button = page.findChild<QPushButton*>(QString::fromStdString(press))) button->click();
        }
        return page.result();
    };
}

UrlCatcher::UrlCatcher(const QString& s) : scheme(s) { QDesktopServices::setUrlHandler(scheme, this, "Open"); }
UrlCatcher::~UrlCatcher() { QDesktopServices::unsetUrlHandler(scheme); }
void UrlCatcher::Open(const QUrl& url) { opened.push_back(url); }

std::vector<std::string> Lines(const QString& transcript) {
    std::vector<std::string> lines;
    // Skipping empty parts drops blank lines as well as the piece after the last line end.
    for (const QString& line : transcript.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        lines.push_back(line.toStdString());
    return lines;
}

}  // namespace imtest
