#include "IMDialog.h"

#include <algorithm>
#include <cstring>

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include <kova/ChatTurn.h>
#include <kova/DataInterface.h>
#include <kova/IMInterface.h>
#include <kova/KovaEngine.h>
#include <kova/Timer.h>

#include "Debug.h"
#include "DialogUnits.h"
#include "Panel.h"
#include "Pictures.h"
#include "Resources.h"
#include "Settings.h"

namespace {

constexpr int kInputLimit = 50;

// The engine speaks single-byte text.
QString FromEngine(const char* text) { return QString::fromLatin1(text); }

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
                   Qt::WindowCloseButtonHint);
    setFixedSize(im::DialogSize(255, 227));

    transcriptBox = Place(new QPlainTextEdit(this), "transcript", DialogRect(6, 6, 240, 140));
    transcriptBox->setReadOnly(true);
    transcriptBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    transcriptBox->setFrameShape(QFrame::StyledPanel);
    // The classic edit box puts tab stops every 32 dialog units.
    transcriptBox->setTabStopDistance(im::DialogX(32));
    PaintWhite(transcriptBox->viewport(), QPalette::Base);
    PaintWhite(transcriptBox, QPalette::Base);

    typingLabel = Place(new QLabel(QStringLiteral("Orvel is typing..."), this), "typingLabel",
                        DialogRect(7, 147, 176, 9));
    PaintWhite(typingLabel, QPalette::Window);
    input = Place(new QLineEdit(this), "input", DialogRect(6, 162, 176, 12));
    sendButton = Place(new QPushButton(QStringLiteral("&Send"), this), "send", DialogRect(186, 162, 60, 12));
    toggleButton = Place(new QPushButton(QStringLiteral("v   v   v"), this), "toggle", DialogRect(96, 180, 60, 6));
    lowerFrame = Place(new QFrame(this), "lowerFrame", DialogRect(6, 192, 240, 30));
    lowerFrame->setFrameShape(QFrame::Box);
    lowerFrame->setFrameShadow(QFrame::Sunken);
    statusLine = Place(new QLabel(QStringLiteral("Status:"), this), "status", DialogRect(12, 206, 108, 11));
    PaintWhite(statusLine, QPalette::Window);
    pauseButton = Place(new QPushButton(QStringLiteral("&Pause"), this), "pause", DialogRect(126, 204, 54, 12));
    debugButton = Place(new QPushButton(QStringLiteral("&Debug Info"), this), "debugInfo",
                        DialogRect(180, 204, 54, 12));

    // Enter is the dialog's default action: Send, and nothing once Send is off.
    for (QPushButton* button : {sendButton, toggleButton, pauseButton, debugButton}) button->setAutoDefault(false);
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
    turnState = ChatTurnState{};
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
    input->setMaxLength(kInputLimit);
    input->setFocus();
    AppendLine(QStringLiteral("System"), QStringLiteral("IM connection established."));
    tickPeriod = ChatPacing::kStartMs;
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
    typingLabel->setText(partnerName + QStringLiteral(" is typing..."));
    typingLabel->hide();
}

GameInterface::Result CIMDialog::LoadEngine(CIMDialog& owner) {
    owner.engine = std::make_unique<KovaEngine>();
    owner.data = std::make_unique<DataInterface>(*owner.engine);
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
    tickPeriod = ChatPacing::kSendMs;
    const QByteArray line = input->text().toLatin1();
    kova::StoreText(turnState.input, line.constData());
    input->clear();
    Tick();
}

void CIMDialog::Tick() {
    timer.stop();
    if (closed || !data || !link) return;
    const ChatTurnResult turn = RunChatTurn(*engine, *data, *link, turnState);
    if (turn.ending != ChatTurnResult::None) {
        AppendLine(QStringLiteral("System"), QStringLiteral("Connection closed."));
        ShowEnding(turn.ending == ChatTurnResult::Success ? im::kSuccessPicture : im::kFailurePicture);
        return;
    }
    if (turn.shownReply[0]) {
        AppendLine(partnerName, FromEngine(turn.shownReply));
        typingLabel->hide();
    }
    if (turn.playerLine[0]) AppendLine(playerName, FromEngine(turn.playerLine));
    if (turn.iterated) {
        history.Record(*engine, *data, turn.playerLine, turnState.reply, turnState.emote);
        const Timer* iteration = data->GetIterationTimer();
        statusText = QString::asprintf("Last iteration took %7.5f sec", iteration ? iteration->Seconds() : 0.0);
        statusLine->setText(statusText);
    }
    tickPeriod = ChatPacing::NextPeriod(tickPeriod, turnState.reply);
    if (turnState.reply[0]) typingLabel->show();
    if (debugWindow) debugWindow->Refresh();
    timer.start(tickPeriod);
}

void CIMDialog::OnPause() {
    timer.stop();
    AppendLine(QStringLiteral("System"), QStringLiteral("Paused. Send a string to unpause..."));
}

void CIMDialog::ResizeLowerSection() {
    setFixedSize(width(), height() + (expanded ? -kCollapseDelta : kCollapseDelta));
    expanded = !expanded;
}

void CIMDialog::OnToggle() {
    ResizeLowerSection();
    toggleButton->setText(expanded ? QStringLiteral("^   ^   ^") : QStringLiteral("v   v   v"));
}

void CIMDialog::ShowEnding(int pictureId) {
    sendButton->setEnabled(false);
    ShowPage(pictureId);
}

void CIMDialog::OpenDebugWindow() {
    if (closed || !data) return;
    if (!debugWindow) debugWindow = std::make_unique<CDebug>(data.get(), this, this);
    if (debugWindow->IsInitialised()) {
        // Escape only hides the window; bring the same one back.
        if (!debugWindow->isVisible()) debugWindow->show();
        return;
    }
    debugWindow->InitDialog();
    debugWindow->move(frameGeometry().topRight() + QPoint(1, 0));
    debugWindow->BuildViews();
    debugWindow->setAttribute(Qt::WA_ShowWithoutActivating);
    debugWindow->show();
    activateWindow();
    input->setFocus();
}

void CIMDialog::ReleaseEngine() {
    if (link) {
        link->Disconnect();
        link = nullptr;
        IMInterface::ReleaseAllInstances();
    }
    data.reset();
    engine.reset();
}

void CIMDialog::Shutdown() {
    if (closed) return;
    closed = true;
    timer.stop();
    AppendLine(QStringLiteral("System"), QStringLiteral("Shutting down. Bye!"));
    ReleaseEngine();
    debugWindow.reset();
    turnState = ChatTurnState{};
    CBitmapDialog::reject();
}

void CIMDialog::reject() { Shutdown(); }

void CIMDialog::changeEvent(QEvent* event) {
    CBitmapDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) input->setFocus();
}
