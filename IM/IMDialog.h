// The "Internet Messenger" chat window: runs the start-up pages, then drives
// one engine iteration per tick and shows the character's replies after a
// typing delay.
#ifndef IM_IMDIALOG_H
#define IM_IMDIALOG_H

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QElapsedTimer>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <kova/ChatTurn.h>
#include <kova/GameInterface.h>

#include "BitmapDialog.h"
#include "ContentReload.h"
#include "History.h"
#include "Splash.h"

class CDebug;
class ConversationSummary;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
namespace kova {
class DataInterface;
class IMInterface;
class KovaEngine;
}  // namespace kova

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
    // A new conversation in the same window: a new engine, the same names.
    void PlayAgain();
    void OpenManual();

    // Writes the transcript as text to path, and beside it (ReplayScriptPath)
    // the replay script: every tick's line as the link was handed it, blank
    // for a silent tick. False, with the reason, if either cannot be written.
    bool SaveConversation(const QString& path, QString* error = nullptr) const;
    static QString ReplayScriptPath(const QString& transcriptPath);
    // Asks where to save, then saves; reports a failure in a message box.
    void SaveConversationAs();
    // Where the save dialog opens: the folder of the last save, else the
    // player's documents folder, else home.
    QString SaveFolder() const;

    // The seed of the next conversations' engines; by default each one takes
    // a fresh seed of its own.
    void SetSeed(unsigned int seed);
    unsigned int Seed() const { return seed; }
    // The content folder the next conversations' engines play; empty: the
    // character built in.
    void SetContentFolder(const std::string& folder) { contentFolder = folder; }
    const std::string& ContentFolder() const { return contentFolder; }
    // "Reload content": the conversation so far played again on the content
    // of folder, with the same seed and lines, and compared with the one in
    // the window. When the folder compiles, the chat goes on with the engine
    // it was played on (the transcript kept as it was shown), so that the
    // next line is answered by the content now, and later conversations play
    // that folder; a folder that does not compile, or a conversation that has
    // ended, leaves the chat as it was.
    kova::reload::Outcome ReloadContent(const std::string& folder, std::size_t top = 30);
    // What the link was handed at each tick so far ("" for none).
    const std::vector<std::string>& ReplayScript() const { return replayScript; }
    const kova::ChatLineQueue& WaitingLines() const { return lineQueue; }
    const ConversationSummary* Summary() const { return summary.get(); }
    bool HasEnded() const { return ended; }

    // Where the Debug window goes, and where the chat goes with it: beside
    // the chat when the screen has room on the right or the left; else above,
    // below or in a corner if that leaves the chat uncovered; else in a corner
    // with the chat moved the least that keeps both whole; and only on a
    // screen too small for both, wherever covers as little of Send as it can.
    // Frames and the button in screen coordinates.
    struct DebugPlacement {
        QPoint debug;
        QPoint chat;  // the chat frame's top left, where it was unless it moves aside
    };
    static DebugPlacement PlaceDebugWindow(const QRect& screen, const QRect& chatFrame, const QSize& debugFrame,
                                           const QRect& sendButton);

    // The designed size, which is also the smallest, with the lower section
    // shown or hidden.
    static QSize DesignedSize(bool expanded);

    // The splash's start-up step: builds the engine, its inspection interface
    // and the connected chat link. Returns the link's Connect result.
    static kova::GameInterface::Result LoadEngine(CIMDialog& owner);

    void SetPageRunner(PageRunner runner) { pageRunner = std::move(runner); }

    const QString& Transcript() const { return transcript; }
    const QString& PlayerName() const { return playerName; }
    const QString& PartnerName() const { return partnerName; }
    int TickPeriod() const { return tickPeriod; }
    bool IsExpanded() const { return expanded; }
    bool IsClosed() const { return closed; }
    const QTimer& WindowTimer() const { return timer; }
    kova::KovaEngine* Engine() const { return engine.get(); }
    kova::DataInterface* Data() const { return data.get(); }
    kova::IMInterface* Link() const { return link; }
    CDebug* DebugWindow() const { return debugWindow.get(); }
    // The mind after every iteration of this conversation.
    const MindHistory& History() const { return history; }
    CSplash& Splash() { return splash; }
    // The input box; the debug window hands the focus back to it.
    QLineEdit* InputBox() const { return input; }

    void reject() override;  // Escape: Shutdown, once the player confirms mid-conversation
    // Whether the player means to leave: always outside a conversation, else
    // asked (by the question set here, or a message box).
    bool ConfirmLeaving();
    void SetLeaveQuestion(std::function<bool()> question) { leaveQuestion = std::move(question); }

    static constexpr int kInputLimit = 50;
    // The counter shows from this many characters on.
    static constexpr int kCounterFrom = 40;

protected:
    void OnInitDialog() override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int RunPage(CBitmapDialog& page);
    void ResizeLowerSection();
    void LayoutControls();
    void ReleaseEngine();
    void StartConversation();
    void UpdateNote();
    void RecallLine(int step);

    QString transcript;
    std::unique_ptr<kova::KovaEngine> engine;
    std::unique_ptr<kova::DataInterface> data;
    kova::IMInterface* link = nullptr;
    // The link of an engine taken over from a reload, which link then points
    // at; the single instance is held by the engine the window built.
    std::unique_ptr<kova::ChatLink> ownLink;
    kova::ChatTurnState turnState;
    kova::ChatLineQueue lineQueue;
    std::vector<std::string> replayScript;
    std::unique_ptr<ConversationSummary> summary;
    unsigned int seed = 0;
    bool fixedSeed = false;
    std::string contentFolder;
    bool ended = false;
    QStringList sentLines;    // the player's sent lines, for the up arrow
    int historyPosition = 0;  // sentLines.size(): the line being typed
    QString draft;            // the line being typed while earlier ones are recalled
    QString refusal;          // why the last edit was refused, until the next edit
    QString playerName;
    QString partnerName;
    QString partnerRole = QStringLiteral("boyfriend");
    QElapsedTimer conversationClock;  // for the summary's "about a minute"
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
    std::function<bool()> leaveQuestion;
    QString saveFolder;
    // Loads the parser's dictionary while the start-up pages are read, so
    // that the chat's first tick does not wait for it.
    std::jthread dictionaryLoader;

    QPlainTextEdit* transcriptBox;
    QLabel* typingLabel;
    QLabel* noteLabel;
    QLineEdit* input;
    QPushButton* sendButton;
    QPushButton* toggleButton;
    QToolButton* menuButton;
    QFrame* lowerFrame;
    QLabel* statusLine;
    QPushButton* pauseButton;
    QPushButton* debugButton;
};

#endif
