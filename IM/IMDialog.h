// The "Internet Messenger" chat window: runs the start-up pages, then drives
// one engine iteration per tick and shows the character's replies after a
// typing delay.
#ifndef IM_IMDIALOG_H
#define IM_IMDIALOG_H

#include <array>
#include <functional>
#include <memory>

#include <QIcon>
#include <QString>
#include <QTimer>

#include <kova/ChatTurn.h>
#include <kova/GameInterface.h>

#include "BitmapDialog.h"
#include "History.h"
#include "Splash.h"

class CDebug;
class DataInterface;
class IMInterface;
class KovaEngine;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

class CIMDialog : public CBitmapDialog {
public:
    // How a start-up or ending page is run; by default, modally.
    using PageRunner = std::function<int(CBitmapDialog& page)>;

    explicit CIMDialog(QWidget* parent = nullptr);
    ~CIMDialog() override;

    virtual void Tick();
    virtual void RunSetup();
    virtual void RunSplash();
    virtual void ShowPage(int pictureId);
    virtual void OpenDebugWindow();

    void AppendLine(const QString& name, const QString& text);
    void OnSend();
    void OnPause();
    void OnToggle();
    void ShowEnding(int pictureId);
    void Shutdown();

    // The splash's start-up step: builds the engine, its inspection interface
    // and the connected chat link. Returns the link's Connect result.
    static GameInterface::Result LoadEngine(CIMDialog& owner);

    void SetPageRunner(PageRunner runner) { pageRunner = std::move(runner); }

    const QString& Transcript() const { return transcript; }
    const QString& PlayerName() const { return playerName; }
    const QString& PartnerName() const { return partnerName; }
    int TickPeriod() const { return tickPeriod; }
    bool IsExpanded() const { return expanded; }
    bool IsClosed() const { return closed; }
    const QTimer& WindowTimer() const { return timer; }
    KovaEngine* Engine() const { return engine.get(); }
    DataInterface* Data() const { return data.get(); }
    IMInterface* Link() const { return link; }
    CDebug* DebugWindow() const { return debugWindow.get(); }
    // The mind after every iteration of this conversation.
    const MindHistory& History() const { return history; }
    CSplash& Splash() { return splash; }
    // The input box; the debug window hands the focus back to it.
    QLineEdit* InputBox() const { return input; }

    void reject() override;   // Escape, closing the window: Shutdown

    static constexpr int kCollapseDelta = 72;

protected:
    void OnInitDialog() override;
    void changeEvent(QEvent* event) override;

private:
    int RunPage(CBitmapDialog& page);
    void ResizeLowerSection();
    void ReleaseEngine();

    QString transcript;
    std::unique_ptr<KovaEngine> engine;
    std::unique_ptr<DataInterface> data;
    IMInterface* link = nullptr;
    ChatTurnState turnState;
    QString playerName;
    QString partnerName;
    CSplash splash;
    std::unique_ptr<CDebug> debugWindow;
    MindHistory history;
    QString statusText;
    int tickPeriod = 1000;
    QTimer timer;
    bool expanded = true;
    bool closed = false;
    QIcon icon;

    PageRunner pageRunner;

    QPlainTextEdit* transcriptBox;
    QLabel* typingLabel;
    QLineEdit* input;
    QPushButton* sendButton;
    QPushButton* toggleButton;
    QFrame* lowerFrame;
    QLabel* statusLine;
    QPushButton* pauseButton;
    QPushButton* debugButton;
};

#endif
