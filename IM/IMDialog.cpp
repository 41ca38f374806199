#include "IMDialog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolButton>
#include <QValidator>

#include <kova/ChatTurn.h>
#include <kova/DataInterface.h>
#include <kova/IMInterface.h>
#include <kova/KovaEngine.h>
#include <kova/Timer.h>

#include "ChatContinuation.h"
#include "ConversationSummary.h"
#include "Debug.h"
#include "DialogUnits.h"
#include "Ending.h"
#include "Manual.h"
#include "Panel.h"
#include "Pictures.h"
#include "Resources.h"
#include "Settings.h"
#include "StartupTimeline.h"

using namespace kova;

namespace {

// The engine and the parser work on bytes; the window hands them UTF-8 and
// shows what comes back the same way.
QString FromEngine(const char* text) { return QString::fromUtf8(text); }

// Refuses an edit that would make the line longer than the limit, whole: a
// long paste is not cut to fit, and the window says why nothing happened.
class LengthLimit : public QValidator {
public:
    LengthLimit(int limit, std::function<void(int)> refused, QObject* parent)
        : QValidator(parent), limit(limit), refused(std::move(refused)) {}
    State validate(QString& text, int&) const override {
        if (text.size() <= limit) return Acceptable;
        refused(static_cast<int>(text.size()));
        return Invalid;
    }

private:
    int limit;
    std::function<void(int)> refused;
};

// The lower section's top, and the collapsed window's bottom, in dialog units.
constexpr int kLowerTop = 192;
constexpr int kDesignedWidth = 255;
constexpr int kDesignedHeight = 227;

template <class Widget>
Widget* Place(Widget* widget, const char* name, QRect rect) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(rect);
    return widget;
}

// The transcript and the two status texts sit on white over the gradient.
void PaintWhite(QWidget* widget, QPalette::ColorRole role) {
    QPalette palette = widget->palette();
    palette.setColor(role, Qt::white);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

}  // namespace

CIMDialog::CIMDialog(QWidget* parent) : CBitmapDialog(im::kChatDialog, parent), splash(this) {
    using im::DialogRect;
    setWindowTitle(QStringLiteral("Internet Messenger"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // The designed size is the smallest; the transcript takes what is added.
    setMinimumSize(DesignedSize(true));
    resize(DesignedSize(true));

    transcriptBox = Place(new QPlainTextEdit(this), "transcript", DialogRect(6, 6, 240, 140));
    transcriptBox->setReadOnly(true);
    transcriptBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    transcriptBox->setFrameShape(QFrame::StyledPanel);
    // The classic edit box puts tab stops every 32 dialog units.
    transcriptBox->setTabStopDistance(im::DialogX(32));
    PaintWhite(transcriptBox->viewport(), QPalette::Base);
    PaintWhite(transcriptBox, QPalette::Base);

    typingLabel =
        Place(new QLabel(QStringLiteral("Orvel is typing..."), this), "typingLabel", DialogRect(7, 147, 176, 9));
    PaintWhite(typingLabel, QPalette::Window);
    // The counter, the lines still waiting and why an edit was refused, on
    // the right of the typing label's row.
    noteLabel = Place(new QLabel(this), "note", DialogRect(70, 147, 112, 9));
    noteLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    input = Place(new QLineEdit(this), "input", DialogRect(6, 162, 176, 12));
    input->setValidator(new LengthLimit(
        kInputLimit,
        [this](int length) {
            // The line itself stays sendable: what is refused is the edit.
            refusal = length == kInputLimit + 1
                          ? QStringLiteral("The line is full: %1 characters at most").arg(kInputLimit)
                          : QStringLiteral("Too long to paste: %1/%2").arg(length).arg(kInputLimit);
            UpdateNote();
        },
        input));
    input->installEventFilter(this);
    connect(input, &QLineEdit::textEdited, this, [this] {
        refusal.clear();
        UpdateNote();
    });
    connect(input, &QLineEdit::textChanged, this, [this] { UpdateNote(); });
    sendButton = Place(new QPushButton(QStringLiteral("&Send"), this), "send", DialogRect(186, 162, 60, 12));
    toggleButton = Place(new QPushButton(QStringLiteral("v   v   v"), this), "toggle", DialogRect(96, 177, 60, 11));
    menuButton = Place(new QToolButton(this), "menu", DialogRect(6, 177, 40, 11));
    menuButton->setText(QStringLiteral("&Menu"));
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setFocusPolicy(Qt::NoFocus);
    auto* menu = new QMenu(menuButton);
    menu->setObjectName(QStringLiteral("chatMenu"));
    menu->addAction(QStringLiteral("&How To Play"), this, [this] { OpenManual(); })
        ->setObjectName(QStringLiteral("howToPlay"));
    menu->addAction(QStringLiteral("&Save conversation..."), this, [this] { SaveConversationAs(); })
        ->setObjectName(QStringLiteral("save"));
    menu->addSeparator();
    menu->addAction(QStringLiteral("&Quit"), this, [this] { Shutdown(); })->setObjectName(QStringLiteral("quit"));
    menuButton->setMenu(menu);
    lowerFrame = Place(new QFrame(this), "lowerFrame", DialogRect(6, 192, 240, 30));
    lowerFrame->setFrameShape(QFrame::Box);
    lowerFrame->setFrameShadow(QFrame::Sunken);
    statusLine = Place(new QLabel(QStringLiteral("Status:"), this), "status", DialogRect(12, 206, 108, 11));
    PaintWhite(statusLine, QPalette::Window);
    pauseButton = Place(new QPushButton(QStringLiteral("&Pause"), this), "pause", DialogRect(126, 204, 54, 12));
    debugButton =
        Place(new QPushButton(QStringLiteral("&Debug Info"), this), "debugInfo", DialogRect(180, 204, 54, 12));

    // Enter is the dialog's default action: Send, and nothing once Send is off.
    for (QPushButton* button : {sendButton, toggleButton, pauseButton, debugButton}) button->setAutoDefault(false);
    toggleButton->setFocusPolicy(Qt::NoFocus);
    sendButton->setDefault(true);
    connect(sendButton, &QPushButton::clicked, this, [this] { OnSend(); });
    connect(pauseButton, &QPushButton::clicked, this, [this] { OnPause(); });
    connect(toggleButton, &QPushButton::clicked, this, [this] { OnToggle(); });
    connect(debugButton, &QPushButton::clicked, this, [this] { OpenDebugWindow(); });
    connect(&timer, &QTimer::timeout, this, [this] { Tick(); });

    icon = im::ApplicationIcon();
}

CIMDialog::~CIMDialog() {
    timer.stop();
    debugWindow.reset();
    ReleaseEngine();
}

void CIMDialog::OnInitDialog() {
    // The controls take their fields' values, so the status line starts empty.
    statusLine->setText(statusText);
    SetBackground(im::kGradientPicture);
    SetDrawMode(kStretch);
    setWindowIcon(icon);
    debugWindow.reset();

    // A page cancelled during start-up has shut the window down; the later
    // pages and the chat must not follow.
    RunSplash();
    if (closed) return;
    ShowPage(im::kStoryPicture);
    if (closed) return;
    RunSetup();
    if (closed) return;

    show();
    raise();
    activateWindow();
    ResizeLowerSection();
    StartConversation();
}

// The chat's own start, after the pages and after each "Play again".
void CIMDialog::StartConversation() {
    turnState = ChatTurnState{};
    lineQueue.Clear();
    replayScript.clear();
    ended = false;
    input->setReadOnly(false);
    input->clear();
    sendButton->setEnabled(true);
    input->setFocus();
    AppendLine(QStringLiteral("System"), QStringLiteral("IM connection established."));
    UpdateNote();
    tickPeriod = ChatPacing::kStartMs;
    conversationClock.start();
    timer.start(ChatPacing::kStartMs);
}

int CIMDialog::RunPage(CBitmapDialog& page) { return pageRunner ? pageRunner(page) : page.DoModal(); }

void CIMDialog::RunSplash() {
    splash.SetCallback(&CIMDialog::LoadEngine, this);
    RunPage(splash);
}

void CIMDialog::ShowPage(int pictureId) {
    CPanel page(pictureId, this);
    if (RunPage(page) == QDialog::Rejected) Shutdown();
}

void CIMDialog::RunSetup() {
    CSettings settings(this);
    if (RunPage(settings) == QDialog::Rejected) {
        Shutdown();
        return;
    }
    playerName = settings.MyName();
    partnerName = settings.PartnerName();
    partnerRole = settings.PartnerRole();
    typingLabel->setText(partnerName + QStringLiteral(" is typing..."));
    typingLabel->hide();
}

void CIMDialog::SetSeed(unsigned int value) {
    seed = value;
    fixedSeed = true;
}

GameInterface::Result CIMDialog::LoadEngine(CIMDialog& owner) {
    if (!owner.dictionaryLoader.joinable())
        owner.dictionaryLoader = std::jthread([] {
            KovaEngine::LoadDictionary();
            im::startup::Mark("dictionary loaded");
        });
    KovaEngineDef def;
    def.content = owner.contentFolder.c_str();
    owner.engine = std::make_unique<KovaEngine>(def);
    // A seed of its own for every conversation, kept so that a saved
    // conversation can be replayed exactly.
    if (!owner.fixedSeed) {
        std::random_device device;
        std::uniform_int_distribution<unsigned int> any(0, std::numeric_limits<unsigned int>::max());
        owner.seed = any(device);
    }
    KovaEngine::SeedRandom(owner.seed);
    owner.data = std::make_unique<DataInterface>(*owner.engine);
    owner.summary = std::make_unique<ConversationSummary>(*owner.data);
    owner.link = IMInterface::GetInstance();
    if (!owner.link) return GameInterface::ConnectFailed;
    return owner.link->Connect();
}

void CIMDialog::AppendLine(const QString& name, const QString& text) {
    transcript += name + QStringLiteral(":\t") + text + QStringLiteral("\r\n");
    transcriptBox->setPlainText(transcript);
    QScrollBar* bar = transcriptBox->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void CIMDialog::OnSend() {
    if (closed || ended) return;
    tickPeriod = ChatPacing::kSendMs;
    const QString text = input->text();
    if (!text.isEmpty()) {
        // Lines sent while one still waits for the character queue behind it:
        // the link itself would keep only the last.
        lineQueue.Push(text.toUtf8().constData());
        sentLines.append(text);
    }
    historyPosition = static_cast<int>(sentLines.size());
    draft.clear();
    refusal.clear();
    input->clear();
    Tick();
}

void CIMDialog::Tick() {
    timer.stop();
    if (closed || ended || !data || !link) return;
    // The tick that finds the game over shows the oldest line still queued,
    // and records it, as a replay of the saved script would.
    if (data->IsSuccess() || data->IsFailure())
        lineQueue.TakeOldest(turnState);
    else
        lineQueue.Feed(*link, turnState);
    // A reload keeps the summary and the history as this does
    // (ChatContinuation): change both together.
    summary->BeforeTick(*link, turnState);
    replayScript.emplace_back(turnState.input);
    const ChatTurnResult turn = RunChatTurn(*engine, *data, *link, turnState);
    if (turn.ending != ChatTurnResult::None) {
        // What the player typed last was said, even if he never read it.
        // The lines still waiting go into the replay script as the ticks that
        // would have carried them, so that its replay shows them too.
        if (turnState.input[0]) AppendLine(playerName, FromEngine(turnState.input));
        for (std::size_t i = 0; i < lineQueue.Size(); ++i) {
            AppendLine(playerName, FromEngine(lineQueue.At(i)));
            replayScript.emplace_back(lineQueue.At(i));
        }
        turnState.input[0] = 0;
        lineQueue.Clear();
        AppendLine(QStringLiteral("System"), QStringLiteral("Connection closed."));
        ShowEnding(turn.ending == ChatTurnResult::Success ? im::kSuccessPicture : im::kFailurePicture);
        return;
    }
    summary->AfterTick(*data, turn);
    // The player's line shows before a reply that appears in the same tick:
    // it was typed before the reply was on the screen.
    if (turn.playerLine[0]) AppendLine(playerName, FromEngine(turn.playerLine));
    if (turn.shownReply[0]) {
        AppendLine(partnerName, FromEngine(turn.shownReply));
        typingLabel->hide();
    }
    if (turn.iterated) {
        history.Record(*engine, *data, turn.playerLine, turnState.reply, turnState.emote);
        const Timer* iteration = data->GetIterationTimer();
        statusText = QString::asprintf("Last iteration took %7.5f sec", iteration ? iteration->Seconds() : 0.0);
        statusLine->setText(statusText);
    }
    tickPeriod = ChatPacing::NextPeriod(tickPeriod, turnState.reply);
    if (turnState.reply[0]) typingLabel->show();
    if (debugWindow) debugWindow->Refresh();
    UpdateNote();
    timer.start(tickPeriod);
}

void CIMDialog::UpdateNote() {
    QStringList parts;
    if (const std::size_t waiting = lineQueue.Size())
        parts << (waiting == 1 ? QStringLiteral("1 line waiting") : QStringLiteral("%1 lines waiting").arg(waiting));
    const int length = static_cast<int>(input->text().size());
    if (!refusal.isEmpty())
        parts << refusal;
    else if (length >= kCounterFrom && !ended)
        parts << QStringLiteral("%1/%2").arg(length).arg(kInputLimit);
    noteLabel->setText(parts.join(QStringLiteral("  ")));
}

bool CIMDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            RecallLine(key == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    return CBitmapDialog::eventFilter(watched, event);
}

// Up goes back through the lines sent, Down forward to the line being typed.
void CIMDialog::RecallLine(int step) {
    if (input->isReadOnly()) return;
    const int last = static_cast<int>(sentLines.size());
    const int to = std::clamp(historyPosition + step, 0, last);
    if (to == historyPosition) return;
    if (historyPosition == last) draft = input->text();
    historyPosition = to;
    input->setText(to == last ? draft : sentLines[to]);
}

void CIMDialog::OnPause() {
    timer.stop();
    AppendLine(QStringLiteral("System"), QStringLiteral("Paused. Send a string to unpause..."));
}

QSize CIMDialog::DesignedSize(bool withLowerSection) {
    return QSize(im::DialogX(kDesignedWidth), im::DialogY(withLowerSection ? kDesignedHeight : kLowerTop));
}

void CIMDialog::ResizeLowerSection() {
    const int delta = DesignedSize(true).height() - DesignedSize(false).height();
    const int target = height() + (expanded ? -delta : delta);
    expanded = !expanded;
    setMinimumSize(DesignedSize(expanded));
    resize(width(), target);
    for (QWidget* widget : {static_cast<QWidget*>(lowerFrame), static_cast<QWidget*>(statusLine),
                            static_cast<QWidget*>(pauseButton), static_cast<QWidget*>(debugButton)})
        widget->setVisible(expanded);
    LayoutControls();
}

void CIMDialog::resizeEvent(QResizeEvent* event) {
    CBitmapDialog::resizeEvent(event);
    LayoutControls();
}

// Every control at its designed place, moved and widened by what the window
// has beyond its designed size: the transcript takes it all.
void CIMDialog::LayoutControls() {
    using im::DialogRect;
    const QSize designed = DesignedSize(expanded);
    const int dx = std::max(0, width() - designed.width());
    const int dy = std::max(0, height() - designed.height());
    transcriptBox->setGeometry(DialogRect(6, 6, 240, 140).adjusted(0, 0, dx, dy));
    typingLabel->setGeometry(DialogRect(7, 147, 176, 9).translated(0, dy).adjusted(0, 0, dx, 0));
    noteLabel->setGeometry(DialogRect(70, 147, 112, 9).translated(dx, dy));
    input->setGeometry(DialogRect(6, 162, 176, 12).translated(0, dy).adjusted(0, 0, dx, 0));
    sendButton->setGeometry(DialogRect(186, 162, 60, 12).translated(dx, dy));
    menuButton->setGeometry(DialogRect(6, 177, 40, 11).translated(0, dy));
    toggleButton->setGeometry(DialogRect(96, 177, 60, 11).translated(dx / 2, dy));
    lowerFrame->setGeometry(DialogRect(6, kLowerTop, 240, 30).translated(0, dy).adjusted(0, 0, dx, 0));
    statusLine->setGeometry(DialogRect(12, 206, 108, 11).translated(0, dy));
    pauseButton->setGeometry(DialogRect(126, 204, 54, 12).translated(dx, dy));
    debugButton->setGeometry(DialogRect(180, 204, 54, 12).translated(dx, dy));
}

void CIMDialog::OnToggle() {
    ResizeLowerSection();
    toggleButton->setText(expanded ? QStringLiteral("^   ^   ^") : QStringLiteral("v   v   v"));
}

void CIMDialog::ShowEnding(int pictureId) {
    ended = true;
    sendButton->setEnabled(false);
    input->setReadOnly(true);
    typingLabel->hide();
    UpdateNote();
    const ConversationSummary::Telling telling{ConversationSummary::PartnerFromRole(partnerRole.toStdString()),
                                               conversationClock.isValid() ? conversationClock.elapsed() / 1000 : 0};
    const ConversationSummary::Text text =
        pictureId == im::kSuccessPicture ? summary->SuccessText(telling) : summary->FailureText(telling);
    CEnding page(pictureId, text, this);
    page.SetSaveAction([this] { SaveConversationAs(); });
    const int answer = RunPage(page);
    if (answer == QDialog::Rejected)
        Shutdown();
    else if (answer == CEnding::kPlayAgain)
        PlayAgain();
}

void CIMDialog::PlayAgain() {
    if (closed) return;
    timer.stop();
    debugWindow.reset();
    ReleaseEngine();
    transcript.clear();
    transcriptBox->clear();
    statusText.clear();
    statusLine->setText(statusText);
    typingLabel->hide();
    sentLines.clear();
    history.Clear();  // the Debug window's record of the mind starts over too
    historyPosition = 0;
    LoadEngine(*this);
    StartConversation();
}

void CIMDialog::OpenManual() { CManual::ShowFor(this); }

// The player's documents folder (else home) until a save picks another: never
// the working folder, which is the source tree when started from a build.
QString CIMDialog::SaveFolder() const {
    if (!saveFolder.isEmpty()) return saveFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

QString CIMDialog::ReplayScriptPath(const QString& transcriptPath) {
    QString base = transcriptPath;
    if (base.endsWith(QStringLiteral(".txt"))) base.chop(4);
    return base + QStringLiteral(".replay.txt");
}

bool CIMDialog::SaveConversation(const QString& path, QString* error) const {
    const QString scriptPath = ReplayScriptPath(path);
    QByteArray text = QStringLiteral(
                          "Sundertalk conversation between %1 and %2. To replay it:\n"
                          "  sundertalk-replay --seed %3 %4\n\n")
                          .arg(playerName, partnerName)
                          .arg(seed)
                          .arg(QFileInfo(scriptPath).fileName())
                          .toUtf8();
    text += QString(transcript).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8();
    QByteArray script;
    for (const std::string& line : replayScript) script += QByteArray::fromStdString(line) + '\n';

    for (const auto& [file, bytes] : {std::pair{path, &text}, std::pair{scriptPath, &script}}) {
        QFile out(file);
        const bool written =
            out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(*bytes) == bytes->size() && out.flush();
        if (!written) {
            if (error) *error = QStringLiteral("%1: %2").arg(file, out.errorString());
            return false;
        }
        out.close();
        if (out.error() != QFileDevice::NoError) {
            if (error) *error = QStringLiteral("%1: %2").arg(file, out.errorString());
            return false;
        }
    }
    return true;
}

void CIMDialog::SaveConversationAs() {
    const QString path = QFileDialog::getSaveFileName(
        QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this,
        QStringLiteral("Save conversation"), QDir(SaveFolder()).filePath(QStringLiteral("conversation.txt")),
        QStringLiteral("Text (*.txt)"));
    if (path.isEmpty()) return;
    saveFolder = QFileInfo(path).absolutePath();
    QString error;
    if (!SaveConversation(path, &error))
        QMessageBox::warning(this, QStringLiteral("Save conversation"),
                             QStringLiteral("The conversation could not be saved.\n%1").arg(error));
}

CIMDialog::DebugPlacement CIMDialog::PlaceDebugWindow(const QRect& screen, const QRect& chat, const QSize& debug,
                                                      const QRect& send) {
    const QPoint beside[] = {chat.topRight() + QPoint(1, 0), QPoint(chat.left() - debug.width() - 1, chat.top())};
    for (const QPoint& at : beside)
        if (screen.contains(QRect(at, debug))) return {at, chat.topLeft()};
    const int right = std::max(screen.left(), screen.right() - debug.width() + 1);
    const int bottom = std::max(screen.top(), screen.bottom() - debug.height() + 1);
    const QPoint corners[] = {
        {screen.left(), screen.top()}, {right, screen.top()}, {screen.left(), bottom}, {right, bottom}};

    // No room beside it: above or below the chat, or in a corner, if that
    // leaves the chat uncovered.
    const QPoint uncovered[] = {
        {std::clamp(chat.left(), screen.left(), right), chat.top() - debug.height() - 1},
        {std::clamp(chat.left(), screen.left(), right), chat.bottom() + 2},
        corners[0],
        corners[1],
        corners[2],
        corners[3],
    };
    for (const QPoint& at : uncovered)
        if (screen.contains(QRect(at, debug)) && !QRect(at, debug).intersects(chat)) return {at, chat.topLeft()};

    // Else the chat steps aside: the Debug window in a corner and the chat
    // as near to where it was as leaves both whole on the screen.
    if (debug.width() <= screen.width() && debug.height() <= screen.height()) {
        const int chatRight = std::max(screen.left(), screen.right() - chat.width() + 1);
        const int chatBottom = std::max(screen.top(), screen.bottom() - chat.height() + 1);
        bool found = false;
        DebugPlacement best;
        long bestMove = 0;
        for (const QPoint& at : corners) {
            const QRect placed(at, debug);
            const int x = std::clamp(chat.left(), screen.left(), chatRight);
            const int y = std::clamp(chat.top(), screen.top(), chatBottom);
            // Right of, left of, below and above the Debug window.
            const QPoint moves[] = {{placed.right() + 1, y},
                                    {placed.left() - chat.width() - 1, y},
                                    {x, placed.bottom() + 1},
                                    {x, placed.top() - chat.height() - 1}};
            for (const QPoint& to : moves) {
                const QRect moved(to, chat.size());
                if (!screen.contains(moved) || moved.intersects(placed)) continue;
                const long distance = static_cast<long>(std::abs(to.x() - chat.left())) + std::abs(to.y() - chat.top());
                if (!found || distance < bestMove) {
                    found = true;
                    bestMove = distance;
                    best = {at, to};
                }
            }
        }
        if (found) return best;
    }

    // A screen too small for both: the place, chat unmoved, that covers as
    // little of Send as it can and else stays farthest from it.
    // clang-format off
    const QPoint candidates[] = {
        corners[0], corners[1], corners[2], corners[3],
        {std::clamp(beside[0].x(), screen.left(), right), std::clamp(chat.top(), screen.top(), bottom)},
        {std::clamp(beside[1].x(), screen.left(), right), std::clamp(chat.top(), screen.top(), bottom)},
    };
    // clang-format on
    auto distance = [&](const QPoint& at) {
        const QRect placed(at, debug);
        const QRect overlap = placed.intersected(send);
        if (!overlap.isEmpty()) return -static_cast<double>(overlap.width()) * overlap.height();
        const QPoint c = send.center();
        const int x = std::clamp(c.x(), placed.left(), placed.right());
        const int y = std::clamp(c.y(), placed.top(), placed.bottom());
        return std::hypot(static_cast<double>(x - c.x()), static_cast<double>(y - c.y()));
    };
    return {*std::max_element(std::begin(candidates), std::end(candidates),
                              [&](const QPoint& a, const QPoint& b) { return distance(a) < distance(b); }),
            chat.topLeft()};
}

void CIMDialog::OpenDebugWindow() {
    if (closed || !data) return;
    if (!debugWindow) debugWindow = std::make_unique<CDebug>(data.get(), this, this);
    if (!debugWindow->IsInitialised()) {
        debugWindow->InitDialog();
        debugWindow->BuildViews();
        // Placed once; the player may move it from there.
        const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), QSize(1 << 14, 1 << 14));
        debugWindow->ensurePolished();
        const QSize frame = debugWindow->frameGeometry().size();
        const DebugPlacement place = PlaceDebugWindow(area, frameGeometry(), frame,
                                                      QRect(sendButton->mapToGlobal(QPoint(0, 0)), sendButton->size()));
        debugWindow->move(place.debug);
        if (place.chat != frameGeometry().topLeft()) move(place.chat);
    }
    // Opened with the focus, so that Escape reaches it (and hides it) instead
    // of the chat; its Close button hands the focus back.
    debugWindow->show();
    debugWindow->raise();
    debugWindow->activateWindow();
}

kova::reload::Outcome CIMDialog::ReloadContent(const std::string& folder, std::size_t top) {
    ReplayOptions conversation;
    conversation.script = replayScript;
    conversation.seeded = true;
    conversation.seed = seed;
    kova::reload::ContentReload reload(folder, conversation);
    // What changed is told against the conversation as the window holds it.
    kova::trace::Trace inWindow;
    inWindow.catalogue = history.Names();
    for (int i = 0; i < history.Size(); ++i) inWindow.ticks.push_back(history.At(i));
    reload.SetBaseline(std::move(inWindow));
    const bool goesOn = engine && link && !ended && !closed;
    ChatContinuation next;
    kova::reload::Outcome outcome = reload.Reload(top, goesOn ? &next : nullptr);
    if (!outcome.compiled) return outcome;
    contentFolder = folder;
    if (!next.engine) return outcome;
    ReleaseEngine();
    engine = std::move(next.engine);
    ownLink = std::move(next.link);
    link = ownLink.get();
    data = std::move(next.data);
    summary = std::move(next.summary);
    history = std::move(next.history);
    // The reply he is typing is the one the content now composed.
    turnState = next.state;
    typingLabel->setVisible(turnState.reply[0] != 0);
    if (debugWindow) debugWindow->Rebind(data.get());
    return outcome;
}

void CIMDialog::ReleaseEngine() {
    if (link) {
        link->Disconnect();
        if (link == ownLink.get())
            ownLink.reset();
        else
            IMInterface::ReleaseAllInstances();
        link = nullptr;
    }
    data.reset();
    engine.reset();
}

void CIMDialog::Shutdown() {
    if (closed) return;
    ended = true;
    closed = true;
    timer.stop();
    AppendLine(QStringLiteral("System"), QStringLiteral("Shutting down. Bye!"));
    ReleaseEngine();
    debugWindow.reset();
    turnState = ChatTurnState{};
    CBitmapDialog::reject();
}

bool CIMDialog::ConfirmLeaving() {
    if (closed || ended || !engine) return true;
    if (leaveQuestion) return leaveQuestion();
    return QMessageBox::question(this, QStringLiteral("Leave the conversation?"),
                                 QStringLiteral("%1 is still waiting for an answer. Leave the conversation and quit?")
                                     .arg(partnerName.isEmpty() ? QStringLiteral("Your partner") : partnerName),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

// Escape and the window's close button (which rejects the dialog) ask first
// while a conversation runs: a stray key must not end it.
void CIMDialog::reject() {
    if (ConfirmLeaving()) Shutdown();
}

void CIMDialog::changeEvent(QEvent* event) {
    CBitmapDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) input->setFocus();
}
