// The chat window driven through its start-up, its ticks and its endings, and
// the Debug Information window beside it.
#include <memory>
#include <numeric>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <kova/DataInterface.h>
#include <kova/KovaEngine.h>

#include "Debug.h"
#include "DialogUnits.h"
#include "IMDialog.h"
#include "ImTestSupport.h"
#include "Resources.h"
#include "SetupLayout.h"
#include "estimators/Estimators.h"
#include "memory/Indices.h"
#include "memory/Memory.h"
#include "spaces/StateSpaces.h"

namespace {

using imtest::Lines;

const std::string kWelcome = "System:\tIM connection established.";
const std::string kBye = "System:\tShutting down. Bye!";
const std::string kClosed = "System:\tConnection closed.";
const std::string kPaused = "System:\tPaused. Send a string to unpause...";

class ChatWindow : public ::testing::Test {
protected:
    void SetUp() override { imtest::App(); }
    void TearDown() override {
        chat.reset();
        IMInterface::ReleaseAllInstances();
    }

    // Runs the whole start-up with every page accepted unless the script says
    // otherwise. A scripted character replies only what the test queues.
    void Start(bool scripted = true) {
        chat.reset();
        link = scripted ? imtest::ScriptedLink::Install() : nullptr;
        chat = std::make_unique<CIMDialog>();
        chat->SetPageRunner(pages.Runner());
        chat->InitDialog();
    }

    template <class Widget = QPushButton>
    Widget* Control(const char* name) const {
        Widget* widget = chat->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLabel* TypingLabel() const { return Control<QLabel>("typingLabel"); }

    void Send(const char* text) {
        chat->InputBox()->setText(QString::fromLatin1(text));
        Control("send")->click();
    }
    std::string LastLine() const {
        const auto lines = Lines(chat->Transcript());
        return lines.empty() ? std::string() : lines.back();
    }
    void SetTopic(const char* node) {
        KovaEngine& engine = *chat->Engine();
        (*engine.indices)[kTheTopic].current = engine.memory->Lookup(node);
    }

    imtest::PageScript pages;
    imtest::ScriptedLink* link = nullptr;
    std::unique_ptr<CIMDialog> chat;
};

TEST_F(ChatWindow, WholeStartWithTheSetUpAcceptedUnchanged) {
    Start(false);
    EXPECT_EQ(pages.seen, (std::vector<int>{im::kSplashDialog, im::kStoryPicture, im::kSettingsDialog}));
    EXPECT_EQ(chat->Splash().findChild<QPushButton*>(QStringLiteral("ok"))->text(), QStringLiteral("Start >>"));

    ASSERT_NE(chat->Engine(), nullptr);
    ASSERT_NE(chat->Data(), nullptr);
    ASSERT_NE(chat->Link(), nullptr);
    EXPECT_TRUE(chat->Link()->IsConnected());

    EXPECT_TRUE(chat->isVisible());
    EXPECT_EQ(chat->windowTitle(), QStringLiteral("Internet Messenger"));
    EXPECT_EQ(chat->GetDrawMode(), CBitmapDialog::kStretch);
    EXPECT_EQ(chat->Background().size(), QSize(48, 48));
    EXPECT_EQ(Lines(chat->Transcript()), std::vector<std::string>{kWelcome});
    EXPECT_EQ(chat->PlayerName(), QStringLiteral("Alice"));
    EXPECT_EQ(chat->PartnerName(), QStringLiteral("Bob"));
    EXPECT_EQ(TypingLabel()->text(), QStringLiteral("Bob is typing..."));
    EXPECT_FALSE(TypingLabel()->isVisible());
    EXPECT_EQ(Control<QLabel>("status")->text(), QString());
    EXPECT_TRUE(chat->WindowTimer().isActive());
    EXPECT_EQ(chat->WindowTimer().interval(), 1000);

    // The window timer drives the ticks by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Control<QLabel>("status")->text().isEmpty(); }, 5000));
    EXPECT_EQ(chat->TickPeriod(), 1500);

    // The input box refuses a 51st character.
    QTest::keyClicks(chat->InputBox(), QString(51, QLatin1Char('x')));
    EXPECT_EQ(chat->InputBox()->text().size(), 50);
}

TEST_F(ChatWindow, ControlsSitAtTheirDialogUnitRectangles) {
    Start();
    using im::DialogRect;
    EXPECT_EQ(chat->width(), im::DialogX(255));
    const struct {
        const char* name;
        QRect rect;
    } controls[] = {
        {"transcript", DialogRect(6, 6, 240, 140)}, {"typingLabel", DialogRect(7, 147, 176, 9)},
        {"input", DialogRect(6, 162, 176, 12)},     {"send", DialogRect(186, 162, 60, 12)},
        {"toggle", DialogRect(96, 180, 60, 6)},     {"lowerFrame", DialogRect(6, 192, 240, 30)},
        {"status", DialogRect(12, 206, 108, 11)},   {"pause", DialogRect(126, 204, 54, 12)},
        {"debugInfo", DialogRect(180, 204, 54, 12)},
    };
    for (const auto& c : controls) EXPECT_EQ(Control<QWidget>(c.name)->geometry(), c.rect) << c.name;
    EXPECT_EQ(DialogRect(6, 6, 240, 140), QRect(9, 10, 360, 227));
}

TEST_F(ChatWindow, SentLineShowsAtOnceAndTheReplyOneTickLater) {
    Start();
    link->replies = {"", "wait, what? why?"};
    chat->Tick();   // an idle tick: the character stays silent
    Send("i think we need some time apart");

    EXPECT_EQ(LastLine(), "Alice:\ti think we need some time apart");
    EXPECT_EQ(link->playerLines, std::vector<std::string>{"i think we need some time apart"});
    EXPECT_TRUE(chat->InputBox()->text().isEmpty());
    EXPECT_TRUE(TypingLabel()->isVisible()) << "the reply waits behind the typing label";
    EXPECT_EQ(chat->Transcript().count(QStringLiteral("Bob:")), 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Last iteration took  ?\\d+\\.\\d{5} sec$"))
                    .match(Control<QLabel>("status")->text())
                    .hasMatch())
        << Control<QLabel>("status")->text().toStdString();

    chat->Tick();
    EXPECT_EQ(LastLine(), "Bob:\twait, what? why?");
    EXPECT_FALSE(TypingLabel()->isVisible());
    EXPECT_EQ(link->iterations, 3);
}

// The real character, through the real link: its answer waits behind the
// typing label and shows on the next tick.
TEST_F(ChatWindow, TheCharacterAnswersAfterItsTypingDelay) {
    Start(false);
    Send("hi");
    int ticks = 0;
    while (!TypingLabel()->isVisible() && ticks < 10) {
        chat->Tick();
        ++ticks;
    }
    ASSERT_TRUE(TypingLabel()->isVisible()) << "no answer after " << ticks << " ticks";
    EXPECT_GE(chat->TickPeriod(), 2000);
    const int before = chat->Transcript().count(QStringLiteral("Bob:\t"));
    chat->Tick();
    EXPECT_EQ(chat->Transcript().count(QStringLiteral("Bob:\t")), before + 1);
}

// One window, one run of steps: each row acts and then reads the period the
// timer was armed with.
TEST_F(ChatWindow, TickPeriodFollowsTheTypingAndIdleRules) {
    Start();
    const std::string ten(10, 'a'), twentyFive(25, 'b'), fifty(50, 'c');
    struct Step {
        const char* what;
        const char* send;   // null: a timer tick
        std::string reply;  // what this step's iteration replies
        int period;
    };
    const Step steps[] = {
        {"idle tick", nullptr, "", 1500},
        {"idle tick", nullptr, "", 2000},
        {"idle tick", nullptr, "", 2500},
        {"send, 10-character reply: at least 2 s", "hello", ten, 2000},
        {"tick showing it, silence", nullptr, "", 2500},
        {"send, 25-character reply", "how are you", twentyFive, 2500},
        {"send, 50-character reply: 100 ms each", "we need to talk", fifty, 5000},
        {"a reply never shortens the wait", nullptr, ten, 5500},
        {"send resets the growth", "", "", 1000},
        {"idle tick", nullptr, "", 1500},
    };
    EXPECT_EQ(chat->TickPeriod(), 1000);
    for (const Step& step : steps) {
        link->replies = {step.reply};
        if (step.send)
            Send(step.send);
        else
            chat->Tick();
        EXPECT_EQ(chat->TickPeriod(), step.period) << step.what;
        EXPECT_TRUE(chat->WindowTimer().isActive()) << step.what;
        EXPECT_EQ(chat->WindowTimer().interval(), step.period) << step.what;
        EXPECT_EQ(TypingLabel()->isVisible(), !step.reply.empty()) << step.what;
    }
}

TEST_F(ChatWindow, PauseKeepsAWaitingReplyUntilTheNextSend) {
    Start();
    link->replies = {"are you breaking up with me?"};
    Send("listen");
    Control("pause")->click();
    EXPECT_FALSE(chat->WindowTimer().isActive());
    EXPECT_EQ(LastLine(), kPaused);
    EXPECT_EQ(chat->Transcript().count(QStringLiteral("Bob:")), 0);

    // Even an empty Send runs an iteration and restarts the timer.
    const int before = link->iterations;
    Send("");
    EXPECT_EQ(link->iterations, before + 1);
    EXPECT_TRUE(chat->WindowTimer().isActive());
    EXPECT_EQ(LastLine(), "Bob:\tare you breaking up with me?");

    link->replies = {"why?"};
    Control("pause")->click();
    Send("yes");
    const auto lines = Lines(chat->Transcript());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], kPaused);
    EXPECT_EQ(lines.back(), "Alice:\tyes");
    chat->Tick();
    EXPECT_EQ(LastLine(), "Bob:\twhy?");
}

TEST_F(ChatWindow, ToggleShowsAndHidesTheLowerSection) {
    Start();
    const int full = im::DialogY(227);
    const QPoint where = chat->pos();
    const int width = chat->width();
    QPushButton* toggle = Control("toggle");
    EXPECT_EQ(chat->height(), full - 72) << "hidden at start";
    EXPECT_FALSE(chat->IsExpanded());
    EXPECT_EQ(toggle->text(), QStringLiteral("v   v   v"));

    const struct {
        int height;
        const char* caption;
    } presses[] = {{full, "^   ^   ^"}, {full - 72, "v   v   v"}, {full, "^   ^   ^"}};
    for (const auto& press : presses) {
        toggle->click();
        EXPECT_EQ(chat->height(), press.height);
        EXPECT_EQ(chat->width(), width);
        EXPECT_EQ(chat->pos(), where);
        EXPECT_EQ(toggle->text(), QString::fromLatin1(press.caption));
    }
}

TEST_F(ChatWindow, EscapeDuringStartUpEndsBeforeTheChat) {
    const struct {
        int page;
        std::vector<int> seen;
    } cases[] = {
        {im::kStoryPicture, {im::kSplashDialog, im::kStoryPicture}},
        {im::kSettingsDialog, {im::kSplashDialog, im::kStoryPicture, im::kSettingsDialog}},
    };
    for (const auto& c : cases) {
        pages = {};
        pages.escapeOn = {c.page};
        chat = std::make_unique<CIMDialog>();
        chat->SetPageRunner(pages.Runner());
        // Returns at once: no modal loop follows a cancelled start.
        EXPECT_EQ(chat->DoModal(), QDialog::Rejected) << c.page;
        EXPECT_EQ(pages.seen, c.seen) << c.page;
        EXPECT_TRUE(chat->IsClosed());
        EXPECT_FALSE(chat->isVisible());
        EXPECT_FALSE(chat->WindowTimer().isActive());
        EXPECT_EQ(LastLine(), kBye);
        EXPECT_EQ(chat->Transcript().count(QStringLiteral("IM connection established.")), 0);
        EXPECT_EQ(chat->Engine(), nullptr);
        EXPECT_EQ(IMInterface::_singleton, nullptr);
    }
}

TEST_F(ChatWindow, EscapeOnTheSplashDoesNotStopTheStart) {
    pages.escapeOn = {im::kSplashDialog};
    Start();
    EXPECT_EQ(pages.seen, (std::vector<int>{im::kSplashDialog, im::kStoryPicture, im::kSettingsDialog}));
    EXPECT_FALSE(chat->IsClosed());
    EXPECT_TRUE(chat->isVisible());
    EXPECT_EQ(LastLine(), kWelcome);
}

TEST_F(ChatWindow, EscapeInTheChatShutsDown) {
    Start();
    Control("debugInfo")->click();
    ASSERT_NE(chat->DebugWindow(), nullptr);
    QTest::keyClick(chat.get(), Qt::Key_Escape);

    EXPECT_TRUE(chat->IsClosed());
    EXPECT_EQ(chat->result(), QDialog::Rejected);
    EXPECT_EQ(LastLine(), kBye);
    EXPECT_EQ(IMInterface::_singleton, nullptr);
    EXPECT_TRUE(imtest::ScriptedLink::disconnectedWhenReleased);
    EXPECT_EQ(chat->Engine(), nullptr);
    EXPECT_EQ(chat->Data(), nullptr);
    EXPECT_EQ(chat->DebugWindow(), nullptr);
    EXPECT_FALSE(chat->WindowTimer().isActive());

    // A late tick or a second close finds nothing to do.
    const QString transcript = chat->Transcript();
    chat->Tick();
    chat->close();
    EXPECT_EQ(chat->Transcript(), transcript);
}

// The ending page is the real modal dialog here; a queued press answers it.
void AnswerModalPage(Qt::Key key) {
    QTimer::singleShot(0, [key] {
        QWidget* page = QApplication::activeModalWidget();
        ASSERT_NE(page, nullptr);
        QTest::keyClick(page, key);
    });
}

TEST_F(ChatWindow, EngineEndingClosesTheConnectionAndShowsTheEndingPage) {
    const struct {
        const char* node;
        int picture;
        Qt::Key answer;
    } cases[] = {
        {"!SUCCESS", im::kSuccessPicture, Qt::Key_Return},
        {"!FAILURE", im::kFailurePicture, Qt::Key_Return},
        {"!SUCCESS", im::kSuccessPicture, Qt::Key_Escape},
    };
    for (const auto& c : cases) {
        pages = {};
        Start();
        link->replies = {"fine. FINE."};
        Send("it's over");
        ASSERT_FALSE(chat->Data()->IsSuccess());
        SetTopic(c.node);
        ASSERT_EQ(c.picture == im::kSuccessPicture, chat->Data()->IsSuccess());

        chat->SetPageRunner(nullptr);
        AnswerModalPage(c.answer);
        const int iterations = link->iterations;
        chat->Tick();

        const bool escaped = c.answer == Qt::Key_Escape;
        const auto lines = Lines(chat->Transcript());
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - (escaped ? 2 : 1)], kClosed) << c.node;
        EXPECT_EQ(chat->Transcript().count(QStringLiteral("Bob:")), 0) << "the waiting reply is not shown";
        EXPECT_FALSE(chat->WindowTimer().isActive());
        EXPECT_EQ(chat->IsClosed(), escaped) << "Escape on the ending page ends the program";
        if (escaped) {
            EXPECT_EQ(lines.back(), kBye);
            continue;
        }
        EXPECT_EQ(link->iterations, iterations) << "no iteration after the ending";
        EXPECT_FALSE(Control("send")->isEnabled());
        // Enter no longer sends.
        const QString transcript = chat->Transcript();
        chat->InputBox()->setText(QStringLiteral("wait"));
        QTest::keyClick(chat->InputBox(), Qt::Key_Return);
        EXPECT_EQ(chat->Transcript(), transcript);
    }
}

TEST_F(ChatWindow, TranscriptKeepsTheLastLineInView) {
    Start();
    for (int i = 1; i <= 40; ++i) chat->AppendLine(QStringLiteral("System"), QStringLiteral("line %1").arg(i));
    auto* box = Control<QPlainTextEdit>("transcript");
    EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
    const QTextBlock last = box->document()->findBlockByNumber(40);
    ASSERT_EQ(last.text(), QStringLiteral("System:\tline 40"));
    const QRect seen = box->cursorRect(QTextCursor(last));
    EXPECT_TRUE(box->viewport()->rect().contains(seen)) << seen.y() << " of " << box->viewport()->height();
}

TEST_F(ChatWindow, EnterSendsWhileTheChatRuns) {
    Start();
    chat->InputBox()->setText(QStringLiteral("hello"));
    QTest::keyClick(chat->InputBox(), Qt::Key_Return);
    EXPECT_EQ(LastLine(), "Alice:\thello");
}

TEST_F(ChatWindow, ClearedPartnerNameLeavesBlankPrefixes) {
    pages.inspect = [](CBitmapDialog& page) {
        if (page.ResourceId() == im::kSettingsDialog)
            page.findChild<QLineEdit*>(QString::number(im::setup::kPartnerNameBox))->clear();
    };
    Start();
    EXPECT_EQ(TypingLabel()->text(), QStringLiteral(" is typing..."));
    link->replies = {"hello?"};
    chat->Tick();
    chat->Tick();
    EXPECT_EQ(LastLine(), ":\thello?");
}

TEST_F(ChatWindow, DebugInfoOpensOneWindowBesideTheChat) {
    Start();
    chat->Tick();
    Control("debugInfo")->click();
    CDebug* debug = chat->DebugWindow();
    ASSERT_NE(debug, nullptr);
    Control("debugInfo")->click();
    EXPECT_EQ(chat->DebugWindow(), debug);
    int debugWindows = 0;
    for (QDialog* dialog : chat->findChildren<QDialog*>()) debugWindows += dynamic_cast<CDebug*>(dialog) != nullptr;
    EXPECT_EQ(debugWindows, 1);
    EXPECT_TRUE(debug->isVisible());
    EXPECT_EQ(debug->windowTitle(), QStringLiteral("Debug Information"));
    EXPECT_EQ(debug->pos(), chat->frameGeometry().topRight() + QPoint(1, 0));

    // Escape hides it; the button brings the same window back.
    QTest::keyClick(debug, Qt::Key_Escape);
    EXPECT_FALSE(debug->isVisible());
    Control("debugInfo")->click();
    EXPECT_EQ(chat->DebugWindow(), debug);
    EXPECT_TRUE(debug->isVisible());
}

TEST_F(ChatWindow, DebugViewsShowEveryEstimatorIndexAndState) {
    Start();
    chat->Tick();
    Control("debugInfo")->click();
    CDebug* debug = chat->DebugWindow();
    ASSERT_NE(debug, nullptr);
    const DataInterface& data = *chat->Data();

    QTreeWidget* estimators = debug->EstimatorsList();
    QTreeWidget* indices = debug->IndicesList();
    QTreeWidget* spaces = debug->SpacesTree();
    constexpr int spaceCount = 75;
    ASSERT_EQ(estimators->topLevelItemCount(), 958);
    ASSERT_EQ(indices->topLevelItemCount(), 9);
    ASSERT_EQ(spaces->topLevelItemCount(), spaceCount);
    EXPECT_EQ(estimators->headerItem()->text(0), QStringLiteral("Name"));
    EXPECT_EQ(estimators->headerItem()->text(1), QStringLiteral("Value"));
    EXPECT_EQ(estimators->columnWidth(0), 180);
    EXPECT_EQ(indices->headerItem()->text(1), QStringLiteral("Node"));
    EXPECT_EQ(indices->columnWidth(0), 130);

    // Values as the inspection interface reads them, after each refresh.
    auto checkViews = [&](const char* when) {
        for (int i = 0; i < 958; ++i) {
            QTreeWidgetItem* row = estimators->topLevelItem(i);
            ASSERT_EQ(row->text(0), QString::fromLatin1(data.EstimatorName(i))) << when;
            ASSERT_EQ(row->text(1), QString::asprintf("%5.3f", data.EstimatorValue(i))) << when << " " << i;
        }
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(indices->topLevelItem(i)->text(0), QString::fromLatin1(data.IndexName(i))) << when;
            EXPECT_EQ(indices->topLevelItem(i)->text(1), QString::fromLatin1(data.IndexNode(i))) << when;
        }
        for (int s = 0; s < spaceCount; ++s) {
            QTreeWidgetItem* space = spaces->topLevelItem(s);
            ASSERT_EQ(space->text(0), QString::fromLatin1(data.SpaceName(s))) << when;
            EXPECT_TRUE(space->isExpanded());
            ASSERT_EQ(space->childCount(), data.StateCount(s)) << when << " " << s;
            for (int k = 0; k < data.StateCount(s); ++k)
                ASSERT_EQ(space->child(k)->text(0),
                          QString::asprintf("%s : %5.3f", data.StateName(s, k), data.StateBelief(s, k)))
                    << when;
        }
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Processing:  ?\\d+\\.\\d{5} sec$"))
                        .match(debug->StatusText())
                        .hasMatch())
            << debug->StatusText().toStdString();
    };
    checkViews("opened");

    // Known values show in the formats the window promises.
    KovaEngine& engine = *chat->Engine();
    engine.estimators->At(7).value = 0.5f;
    (*engine.spaces)[0]->belief.At(0, 0) = 1.0f;
    (*engine.indices)[kTheTopic].current = nullptr;
    debug->Refresh();
    EXPECT_EQ(estimators->topLevelItem(7)->text(1), QStringLiteral("0.500"));
    EXPECT_EQ(spaces->topLevelItem(0)->child(0)->text(0),
              QString::fromLatin1((*engine.spaces)[0]->StateName(0)) + QStringLiteral(" : 1.000"));
    EXPECT_EQ(indices->topLevelItem(kTheTopic)->text(1), QString());

    link->replies = {"hm."};
    Send("you there?");
    checkViews("after a tick");
}

TEST_F(ChatWindow, DebugCloseHandsTheFocusBack) {
    Start();
    Control("debugInfo")->click();
    CDebug* debug = chat->DebugWindow();
    ASSERT_NE(debug, nullptr);
    debug->activateWindow();
    debug->EstimatorsList()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return debug->isActiveWindow(); }));
    debug->findChild<QPushButton*>(QStringLiteral("close"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return chat->isActiveWindow(); }));
    EXPECT_TRUE(debug->isVisible()) << "Close leaves the window open";
    EXPECT_EQ(QApplication::focusWidget(), chat->InputBox());
}

}  // namespace
