// The chat window driven through its start-up, its ticks and its endings, and
// the Debug Information window beside it.
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>

#include <kova/ChatTurn.h>
#include <kova/DataInterface.h>
#include <kova/IMInterface.h>
#include <kova/KovaEngine.h>

#include "ConversationReplay.h"
#include "ConversationSummary.h"
#include "Debug.h"
#include "DialogUnits.h"
#include "Ending.h"
#include "IMDialog.h"
#include "ImTestSupport.h"
#include "Resources.h"
#include "SetupLayout.h"
#include "TraceFile.h"
#include "estimators/Estimators.h"
#include "memory/Indices.h"
#include "memory/Memory.h"
#include "spaces/StateSpaces.h"

using namespace kova;

namespace {

using imtest::Lines;

// A transcript line is the speaker, a colon, a tab and the text. The tests compare whole lines, so
// these four strings must match what the window writes to the letter.
const std::string kWelcome = "System:\tIM connection established.";
const std::string kBye = "System:\tShutting down. Bye!";
const std::string kClosed = "System:\tConnection closed.";
const std::string kPaused = "System:\tPaused. Send a string to unpause...";

// Shared fixture. A test may script the pages and then calls Start, which builds the window and
// runs its start-up. After that the test drives it with Send and Tick and reads the transcript,
// the controls and the scripted link. Settings on the pages must come before the step that shows
// the page, settings on the window after Start.
class ChatWindow : public ::testing::Test {
protected:
    // Qt needs an application object before the first widget is built, so this comes before a test
    // can construct the window.
    void SetUp() override { imtest::App(); }
    void TearDown() override {
        // The window goes first and the interface instances after it, so the window's destructor
        // runs while the link it talked to still exists.
        chat.reset();
        IMInterface::ReleaseAllInstances();
    }

    // Runs the whole start-up with every page accepted unless the script says
    // otherwise. A scripted character replies only what the test queues.
    void Start(bool scripted = true, unsigned int seed = 0) {
        // Tests that call Start in a loop still hold the window of the last round. It is destroyed
        // here, before a new link is installed for the next one.
        chat.reset();
        // The scripted link has to be in place before the start-up runs. With the real character
        // the pointer is null, so a test that calls Start(false) must not touch link.
        link = scripted ? imtest::ScriptedLink::Install() : nullptr;
        chat = std::make_unique<CIMDialog>();
        // Leaving mid-conversation is asked by a message box, which would hold
        // the test: the answer here is yes unless a test says otherwise.
        chat->SetLeaveQuestion([] { return true; });
        // Seed 0 means that no seed was asked for and leaves the window to its own choice, so a
        // test cannot ask for seed 0 itself.
        if (seed) chat->SetSeed(seed);
        // InitDialog runs the splash, story and settings pages through this runner. It must be set
        // first, or the start-up would not go through the script.
        chat->SetPageRunner(pages.Runner());
        chat->InitDialog();
    }

    // Finds a child by its Qt object name and its type; a name that belongs to another widget
    // class gives null as well. EXPECT records the failure without ending the test, and null is
    // still returned.
    template <class Widget = QPushButton>
    Widget* Control(const char* name) const {
        Widget* widget = chat->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLabel* TypingLabel() const { return Control<QLabel>("typingLabel"); }

    // Goes through the input box and the button, as a player would. setText replaces whatever was
    // in the box, and an empty text still clicks Send, which is a case of its own in the tests
    // below.
    void Send(const char* text) {
        chat->InputBox()->setText(QString::fromUtf8(text));
        Control("send")->click();
    }
    QLabel* Note() const { return Control<QLabel>("note"); }
    // An empty transcript gives an empty string, so a test can compare the result without checking
    // for lines first.
    std::string LastLine() const {
        const auto lines = Lines(chat->Transcript());
        return lines.empty() ? std::string() : lines.back();
    }
    // Puts the engine's topic on a named node directly, which lets a test reach an ending without
    // playing a conversation up to it. It needs a running engine, so it can be called only between
    // Start and the shutdown.
    void SetTopic(const char* node) {
        KovaEngine& engine = *chat->Engine();
        (*engine.indices)[kTheTopic].current = engine.memory->Lookup(node);
    }

    // Scripts the start-up and ending pages and records the resource numbers of those shown, in
    // order. Assigning an empty value between cases clears both the script and the record.
    imtest::PageScript pages;
    // Borrowed, not owned: the pointer is stale once the window releases the link, as it does on
    // shutdown and on a new conversation.
    imtest::ScriptedLink* link = nullptr;
    std::unique_ptr<CIMDialog> chat;
};

// Follows one start with the real link from the splash to the first timer tick, and checks the
// state in which the window hands over to the player.
TEST_F(ChatWindow, WholeStartWithTheSetUpAcceptedUnchanged) {
    Start(false);
    // The vector holds the pages in the order they ran, so this checks the order as well as the
    // set.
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
    // The label has its text from the start. Later only its visibility changes, which is why the
    // other tests ask whether it is visible and do not read the text.
    EXPECT_EQ(TypingLabel()->text(), QStringLiteral("Bob is typing..."));
    EXPECT_FALSE(TypingLabel()->isVisible());
    EXPECT_EQ(Control<QLabel>("status")->text(), QString());
    EXPECT_TRUE(chat->WindowTimer().isActive());
    EXPECT_EQ(chat->WindowTimer().interval(), 1000);

    // The window timer drives the ticks by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Control<QLabel>("status")->text().isEmpty(); }, 5000));
    // The period starts at 1000 ms and a tick without a reply adds 500, so the first tick leaves
    // 1500.
    EXPECT_EQ(chat->TickPeriod(), 1500);

    // The input box refuses a 51st character.
    QTest::keyClicks(chat->InputBox(), QString(51, QLatin1Char('x')));
    // 51 characters were typed through the keyboard path; the last one is dropped and the first 50
    // stay.
    EXPECT_EQ(chat->InputBox()->text().size(), 50);
}

TEST_F(ChatWindow, ControlsSitAtTheirDialogUnitRectangles) {
    Start();
    using im::DialogRect;
    EXPECT_EQ(chat->width(), im::DialogX(255));
    // clang-format off
    const struct {
        const char* name;
        QRect rect;
    } controls[] = {
        {"transcript", DialogRect(6, 6, 240, 140)}, {"typingLabel", DialogRect(7, 147, 176, 9)},
        {"input", DialogRect(6, 162, 176, 12)},     {"send", DialogRect(186, 162, 60, 12)},
        {"toggle", DialogRect(96, 177, 60, 11)},    {"lowerFrame", DialogRect(6, 192, 240, 30)},
        {"menu", DialogRect(6, 177, 40, 11)},       {"note", DialogRect(70, 147, 112, 9)},
        {"status", DialogRect(12, 206, 108, 11)},   {"pause", DialogRect(126, 204, 54, 12)},
        {"debugInfo", DialogRect(180, 204, 54, 12)},
    };
    // clang-format on
    for (const auto& c : controls) EXPECT_EQ(Control<QWidget>(c.name)->geometry(), c.rect) << c.name;
    // The table above converts its expected values with the same function the window may use, so a
    // wrong scale could pass it. This line pins the result in pixels: 6 units across are 9 pixels
    // and 240 are 360.
    EXPECT_EQ(DialogRect(6, 6, 240, 140), QRect(9, 10, 360, 227));
}

// The reply is produced in the same iteration as the sent line but is held back for one tick. The
// test checks both moments, before and after it shows.
TEST_F(ChatWindow, SentLineShowsAtOnceAndTheReplyOneTickLater) {
    Start();
    // One entry is used for each iteration: the empty one by the idle tick, the second by the Send
    // that follows.
    link->replies = {"", "wait, what? why?"};
    chat->Tick();  // an idle tick: the character stays silent
    Send("i think we need some time apart");

    EXPECT_EQ(LastLine(), "Alice:\ti think we need some time apart");
    EXPECT_EQ(link->playerLines, std::vector<std::string>{"i think we need some time apart"});
    EXPECT_TRUE(chat->InputBox()->text().isEmpty());
    EXPECT_TRUE(TypingLabel()->isVisible()) << "the reply waits behind the typing label";
    // Counting the prefix over the whole transcript also catches a reply that was shown too early
    // and then followed by another line.
    EXPECT_EQ(chat->Transcript().count(QStringLiteral("Bob:")), 0);
    // The second space is optional because the seconds may be padded on the left; the five
    // decimals are required.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Last iteration took  ?\\d+\\.\\d{5} sec$"))
                    .match(Control<QLabel>("status")->text())
                    .hasMatch())
        << Control<QLabel>("status")->text().toStdString();

    chat->Tick();
    EXPECT_EQ(LastLine(), "Bob:\twait, what? why?");
    EXPECT_FALSE(TypingLabel()->isVisible());
    // The idle tick, the Send and the tick that showed the reply make three. Send runs an
    // iteration of its own and does not wait for the timer.
    EXPECT_EQ(link->iterations, 3);
}

// A reply that appears as the player sends shows under the player's line: the
// line was typed before the reply was on the screen.
TEST_F(ChatWindow, ALineSentAsAReplyAppearsShowsFirst) {
    Start();
    // The tick takes this reply and leaves it behind the typing label. The Send after it then has
    // both a new line and a waiting reply to show, and the order of the two is what is tested.
    link->replies = {"so what was it you wanted to talk about?"};
    chat->Tick();
    ASSERT_TRUE(TypingLabel()->isVisible());
    Send("it's over");
    const auto lines = Lines(chat->Transcript());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Alice:\tit's over");
    EXPECT_EQ(lines.back(), "Bob:\tso what was it you wanted to talk about?");
}

// The real character, through the real link: its answer waits behind the
// typing label and shows on the next tick.
TEST_F(ChatWindow, TheCharacterAnswersAfterItsTypingDelay) {
    Start(false);
    // Send already runs one iteration, so the answer may be waiting before the loop starts. The
    // loop then adds up to ten ticks and stops as soon as the label shows, because one more tick
    // would take the label away.
    Send("hi");
    int ticks = 0;
    while (!TypingLabel()->isVisible() && ticks < 10) {
        chat->Tick();
        ++ticks;
    }
    ASSERT_TRUE(TypingLabel()->isVisible()) << "no answer after " << ticks << " ticks";
    // A reply keeps the player waiting for at least 2000 ms, however short it is.
    EXPECT_GE(chat->TickPeriod(), 2000);
    // The character's words are not known in advance and he may have spoken before, so the test
    // compares counts of his prefix, not texts.
    const int before = chat->Transcript().count(QStringLiteral("Bob:\t"));
    chat->Tick();
    EXPECT_EQ(chat->Transcript().count(QStringLiteral("Bob:\t")), before + 1);
}

// One window, one run of steps: each row acts and then reads the period the
// timer was armed with.
TEST_F(ChatWindow, TickPeriodFollowsTheTypingAndIdleRules) {
    // The table bears out these rules: a Send sets the period to 1000 ms, a tick adds 500, and a
    // reply raises the result to 100 ms for each character, with 2000 as its least. A 25-character
    // reply after a Send gives 2500. A 10-character one on a tick at 5000 gives 5500, since its
    // own 2000 is less.
    Start();
    const std::string ten(10, 'a'), twentyFive(25, 'b'), fifty(50, 'c');
    struct Step {
        const char* what;
        const char* send;   // null: a timer tick
        std::string reply;  // what this step's iteration replies
        int period;
    };
    // clang-format off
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
    // clang-format on
    EXPECT_EQ(chat->TickPeriod(), 1000);
    // The steps share one window and each period builds on the one before, so a row cannot be
    // moved or removed without working out the rows after it again.
    for (const Step& step : steps) {
        link->replies = {step.reply};
        // A null pointer is a timer tick and an empty string is a Send with nothing typed. The two
        // differ: the empty Send resets the period to 1000, the tick lengthens it.
        if (step.send)
            Send(step.send);
        else
            chat->Tick();
        EXPECT_EQ(chat->TickPeriod(), step.period) << step.what;
        EXPECT_TRUE(chat->WindowTimer().isActive()) << step.what;
        // TickPeriod is the window's own figure; the interval shows that the timer was really
        // armed with it.
        EXPECT_EQ(chat->WindowTimer().interval(), step.period) << step.what;
        // A reply from the step before is shown in this one, so the label stays visible only if
        // this step brought a new reply.
        EXPECT_EQ(TypingLabel()->isVisible(), !step.reply.empty()) << step.what;
    }
}

TEST_F(ChatWindow, PauseKeepsAWaitingReplyUntilTheNextSend) {
    Start();
    link->replies = {"are you breaking up with me?"};
    Send("listen");
    // Pausing stops the timer but does not show the waiting reply or drop it, so it has to turn up
    // after the next Send.
    Control("pause")->click();
    EXPECT_FALSE(chat->WindowTimer().isActive());
    EXPECT_EQ(LastLine(), kPaused);
    EXPECT_EQ(chat->Transcript().count(QStringLiteral("Bob:")), 0);

    // Even an empty Send runs an iteration and restarts the timer.
    const int before = link->iterations;
    Send("");
    EXPECT_EQ(link->iterations, before + 1);
    EXPECT_TRUE(chat->WindowTimer().isActive());
    // The empty line leaves no entry under the player's name: the reply is the last line, with
    // nothing of Alice's after it.
    EXPECT_EQ(LastLine(), "Bob:\tare you breaking up with me?");

    // The second round sends real text with no reply waiting. The player's line then comes
    // straight after the pause notice, and the new reply waits for the next tick.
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

// Both states show the whole button, tall enough for its carets.
TEST_F(ChatWindow, ToggleShowsAndHidesTheLowerSectionAndStaysWhole) {
    // The lower section is opened and closed by changing the window's height. The test watches
    // that width, position and the button itself survive each change.
    Start();
    const int full = im::DialogY(227);
    const int collapsed = CIMDialog::DesignedSize(false).height();
    const QPoint where = chat->pos();
    const int width = chat->width();
    QPushButton* toggle = Control("toggle");
    // The button has to lie inside the window and leave room around its caption: 4 pixels beyond
    // the font's height and 8 beyond the text's width. It is checked in each state, since a short
    // window could cut the button off.
    auto whole = [&](const char* when) {
        EXPECT_TRUE(chat->rect().contains(toggle->geometry())) << when;
        EXPECT_GE(toggle->height(), toggle->fontMetrics().height() + 4) << when;
        EXPECT_GE(toggle->width(), toggle->fontMetrics().horizontalAdvance(toggle->text()) + 8) << when;
    };
    EXPECT_EQ(chat->height(), collapsed) << "hidden at start";
    // QRect::bottom is the last row inside the rectangle, so one is added to get the height the
    // window needs to show it whole.
    EXPECT_GE(collapsed, toggle->geometry().bottom() + 1);
    EXPECT_FALSE(chat->IsExpanded());
    EXPECT_EQ(toggle->text(), QStringLiteral("v   v   v"));
    whole("collapsed");

    // The third press opens the section again, which shows that closing it restored the state the
    // first press started from.
    const struct {
        int height;
        const char* caption;
    } presses[] = {{full, "^   ^   ^"}, {collapsed, "v   v   v"}, {full, "^   ^   ^"}};
    for (const auto& press : presses) {
        toggle->click();
        EXPECT_EQ(chat->height(), press.height);
        // The minimum height has to move with the section. Left at the full height it would keep
        // the window from closing up, and left at the collapsed one it would let the opened
        // section be cut off.
        EXPECT_EQ(chat->minimumHeight(), press.height);
        EXPECT_EQ(chat->width(), width);
        EXPECT_EQ(chat->pos(), where);
        EXPECT_EQ(toggle->text(), QString::fromLatin1(press.caption));
        EXPECT_EQ(Control("debugInfo")->isVisible(), press.height == full);
        whole(press.caption);
    }
}

// The designed size is the smallest; what is added goes to the transcript,
// and the controls below it keep their places against the window's edges.
TEST_F(ChatWindow, ResizingGrowsTheTranscript) {
    Start();
    EXPECT_TRUE(chat->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(chat->minimumSize(), CIMDialog::DesignedSize(false));
    const QSize before = chat->size();
    // The three rectangles are taken before the resize and serve twice: as the base for the
    // shifted places and as the places to return to.
    const QRect transcript = Control<QWidget>("transcript")->geometry();
    const QRect send = Control<QWidget>("send")->geometry();
    const QRect input = Control<QWidget>("input")->geometry();

    chat->resize(before + QSize(300, 200));
    // With 300 by 200 pixels added, the transcript keeps its top left corner and takes the whole
    // gain. Send moves by the full amount without growing, while the input box moves down 200 and
    // widens by 300, so it still reaches up to Send.
    EXPECT_EQ(Control<QWidget>("transcript")->geometry(), transcript.adjusted(0, 0, 300, 200));
    EXPECT_EQ(Control<QWidget>("send")->geometry(), send.translated(300, 200));
    EXPECT_EQ(Control<QWidget>("input")->geometry(), input.translated(0, 200).adjusted(0, 0, 300, 0));
    EXPECT_TRUE(chat->rect().contains(Control<QWidget>("toggle")->geometry()));

    // Qt holds a resize to the widget's minimum size, so 100 by 100 ends at the designed size and
    // the layout has to come back to where it began.
    chat->resize(100, 100);
    EXPECT_EQ(chat->size(), CIMDialog::DesignedSize(false)) << "never smaller than designed";
    EXPECT_EQ(Control<QWidget>("transcript")->geometry(), transcript);
}

// Escape on the story or the settings page cancels the start. In both cases no later page is
// shown, and no engine or link may be left behind.
TEST_F(ChatWindow, EscapeDuringStartUpEndsBeforeTheChat) {
    // clang-format off
    const struct {
        int page;
        std::vector<int> seen;
    } cases[] = {
        {im::kStoryPicture, {im::kSplashDialog, im::kStoryPicture}},
        {im::kSettingsDialog, {im::kSplashDialog, im::kStoryPicture, im::kSettingsDialog}},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Clears the pages seen in the case before; without this the list would hold both runs.
        pages = {};
        pages.escapeOn = {c.page};
        // Start is not used here because the test needs DoModal, the call that would block if the
        // window went on to its modal loop.
        chat = std::make_unique<CIMDialog>();
        chat->SetPageRunner(pages.Runner());
        // Returns at once: no modal loop follows a cancelled start.
        EXPECT_EQ(chat->DoModal(), QDialog::Rejected) << c.page;
        EXPECT_EQ(pages.seen, c.seen) << c.page;
        EXPECT_TRUE(chat->IsClosed());
        EXPECT_FALSE(chat->isVisible());
        EXPECT_FALSE(chat->WindowTimer().isActive());
        EXPECT_EQ(LastLine(), kBye);
        // The goodbye may be written without a welcome before it: the connection was never
        // announced.
        EXPECT_EQ(chat->Transcript().count(QStringLiteral("IM connection established.")), 0);
        EXPECT_EQ(chat->Engine(), nullptr);
        EXPECT_EQ(IMInterface::_singleton, nullptr);
    }
}

TEST_F(ChatWindow, EscapeOnTheSplashDoesNotStopTheStart) {
    // The escape is scripted before Start, because the splash is shown and answered inside it.
    pages.escapeOn = {im::kSplashDialog};
    Start();
    EXPECT_EQ(pages.seen, (std::vector<int>{im::kSplashDialog, im::kStoryPicture, im::kSettingsDialog}));
    EXPECT_FALSE(chat->IsClosed());
    EXPECT_TRUE(chat->isVisible());
    EXPECT_EQ(LastLine(), kWelcome);
}

// Mid-conversation Escape asks first; a No leaves the chat as it was.
TEST_F(ChatWindow, EscapeInTheChatShutsDownOnceTheAnswerIsYes) {
    Start();
    Control("debugInfo")->click();
    ASSERT_NE(chat->DebugWindow(), nullptr);
    int asked = 0;
    bool leave = false;
    // Start installs a question that answers yes, so this one has to be set after it. It reads
    // both locals by reference, so changing leave further down changes the answer without a new
    // question.
    chat->SetLeaveQuestion([&] {
        ++asked;
        return leave;
    });
    QTest::keyClick(chat.get(), Qt::Key_Escape);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(chat->IsClosed());
    EXPECT_EQ(LastLine(), kWelcome);
    EXPECT_TRUE(chat->WindowTimer().isActive());
    // The close request takes another route than the Escape key, and both have to end at the same
    // question.
    chat->close();
    EXPECT_EQ(asked, 2) << "closing the window asks too";
    EXPECT_FALSE(chat->IsClosed());

    leave = true;
    QTest::keyClick(chat.get(), Qt::Key_Escape);
    EXPECT_EQ(asked, 3);

    EXPECT_TRUE(chat->IsClosed());
    EXPECT_EQ(chat->result(), QDialog::Rejected);
    EXPECT_EQ(LastLine(), kBye);
    // The shutdown releases the link, so the fixture's pointer to it must not be used from here
    // on.
    EXPECT_EQ(IMInterface::_singleton, nullptr);
    // The flag belongs to the class and not to the object, since the object is gone by the time it
    // is read. It shows that the link was disconnected before it was released.
    EXPECT_TRUE(imtest::ScriptedLink::disconnectedWhenReleased);
    EXPECT_EQ(chat->Engine(), nullptr);
    EXPECT_EQ(chat->Data(), nullptr);
    EXPECT_EQ(chat->DebugWindow(), nullptr);
    EXPECT_FALSE(chat->WindowTimer().isActive());

    // A late tick or a second close finds nothing to do.
    const QString transcript = chat->Transcript();
    // The engine and the link no longer exist at this point, so a tick has to return before it
    // reaches either of them.
    chat->Tick();
    chat->close();
    EXPECT_EQ(chat->Transcript(), transcript);
}

// The ending page is the real modal dialog here: a Return typed for the chat
// reaches it first and must not end it; then a button or Escape answers it.
struct ModalAnswer {
    // Filled in from inside the modal loop and read by the test after it. If seen stays false the
    // page was never answered, and the other field means nothing.
    bool openAfterReturn = false;
    bool seen = false;
};
// Must be called before the step that opens the page, because that step does not return until the
// page is answered. The answer object is held by reference and has to live until then.
void AnswerEndingPage(ModalAnswer& answer, const char* button) {
    // A zero timer fires once an event loop runs, and the next one to run is the page's own. The
    // ASSERT inside leaves only this function, which is why the test checks seen afterwards.
    QTimer::singleShot(0, [&answer, button] {
        QWidget* page = QApplication::activeModalWidget();
        ASSERT_NE(page, nullptr);
        answer.seen = true;
        QTest::keyClick(page, Qt::Key_Return);
        QTest::keyClick(page, Qt::Key_Space);
        // Read between the stray keys and the real answer. A page that either key had closed would
        // be hidden by now.
        answer.openAfterReturn = page->isVisible();
        if (button)
            page->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        else
            QTest::keyClick(page, Qt::Key_Escape);
    });
}

TEST_F(ChatWindow, EngineEndingClosesTheConnectionAndShowsTheEndingPage) {
    // clang-format off
    const struct {
        const char* node;
        int picture;
        const char* button;   // null: Escape
    } cases[] = {
        {"!SUCCESS", im::kSuccessPicture, "next"},
        {"!FAILURE", im::kFailurePicture, "next"},
        {"!SUCCESS", im::kSuccessPicture, nullptr},
    };
    // clang-format on
    for (const auto& c : cases) {
        pages = {};
        Start();
        // This reply is still behind the typing label when the ending comes, so the test can check
        // that an ending drops it.
        link->replies = {"fine. FINE."};
        Send("it's over");
        ASSERT_FALSE(chat->Data()->IsSuccess());
        SetTopic(c.node);
        // For the failure node this checks that success is still false, so one line covers both
        // kinds of ending.
        ASSERT_EQ(c.picture == im::kSuccessPicture, chat->Data()->IsSuccess());

        // Without a runner the page runs as a real dialog. This comes after Start, or the start-up
        // pages would open for real too and wait for an answer.
        chat->SetPageRunner(nullptr);
        ModalAnswer answer;
        AnswerEndingPage(answer, c.button);
        // Taken before the tick, to show further down that the tick noticed the ending without
        // running the link again.
        const int iterations = link->iterations;
        chat->Tick();
        ASSERT_TRUE(answer.seen);
        EXPECT_TRUE(answer.openAfterReturn) << "Return and Space must not skip the ending";

        const bool escaped = !c.button;
        const auto lines = Lines(chat->Transcript());
        ASSERT_GE(lines.size(), 2u);
        // Escape adds the goodbye after the closing line, so the closing line is then the second
        // from the end and not the last.
        EXPECT_EQ(lines[lines.size() - (escaped ? 2 : 1)], kClosed) << c.node;
        EXPECT_EQ(chat->Transcript().count(QStringLiteral("Bob:")), 0) << "the waiting reply is not shown";
        EXPECT_FALSE(chat->WindowTimer().isActive());
        EXPECT_EQ(chat->IsClosed(), escaped) << "Escape on the ending page ends the program";
        if (escaped) {
            EXPECT_EQ(lines.back(), kBye);
            // After Escape the window has shut down and released the link, so the checks below,
            // which read link and the controls of an ended chat, apply only to the button cases.
            continue;
        }
        EXPECT_EQ(link->iterations, iterations) << "no iteration after the ending";
        EXPECT_FALSE(Control("send")->isEnabled());
        // The window stays open after an ending so that the conversation can still be read. Input
        // is blocked in two places: the button is disabled and the box is read-only.
        EXPECT_TRUE(chat->InputBox()->isReadOnly());
        // Typing and Enter no longer do anything.
        const QString transcript = chat->Transcript();
        QTest::keyClicks(chat->InputBox(), QStringLiteral("wait"));
        EXPECT_TRUE(chat->InputBox()->text().isEmpty());
        QTest::keyClick(chat->InputBox(), Qt::Key_Return);
        EXPECT_EQ(chat->Transcript(), transcript);
    }
}

// The line sent as the game ends is said: it shows before the connection
// closes, with lines still waiting behind it.
TEST_F(ChatWindow, TheLastLinesSentAreShown) {
    Start();
    // With the echo on, a line sent after a reply can be held back, which is the case in which the
    // last line could be lost when the connection closes.
    link->echo = true;
    link->replies = {"fine."};
    Send("it's over");
    // The ending is set between the two sends, so the second one is typed while the game runs and
    // handled when it is already over.
    SetTopic("!SUCCESS");
    Send("goodbye");
    const auto lines = Lines(chat->Transcript());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "Alice:\tgoodbye");
    EXPECT_EQ(lines.back(), kClosed);
    EXPECT_EQ(pages.seen.back(), im::kSuccessPicture);
}

// Lines still waiting when it ends are shown, and kept in the replay script as
// the ticks that would have carried them.
TEST_F(ChatWindow, TheLinesWaitingAtTheEndAreInTheReplayScript) {
    Start();
    link->echo = true;
    // Three replies for four lines, each echoed, so that the sends outrun the link and at least
    // one line is still in the window when the ending comes.
    link->replies = {"hm?", "what?", "go on"};
    Send("one");
    Send("two");
    Send("three");
    Send("four");
    ASSERT_GE(chat->WaitingLines().Size(), 1u);
    SetTopic("!SUCCESS");
    chat->Tick();
    ASSERT_TRUE(chat->HasEnded());
    // Both lists are cut down to the player's own lines. In the transcript those start with the
    // name, a colon and a tab, seven characters in all; in the script an empty entry is a tick
    // with nothing sent and is skipped.
    std::vector<std::string> shown, scripted;
    for (const std::string& line : Lines(chat->Transcript()))
        if (line.rfind("Alice:\t", 0) == 0) shown.push_back(line.substr(7));
    for (const std::string& line : chat->ReplayScript())
        if (!line.empty()) scripted.push_back(line);
    // The shown lines are compared with the literal order first, so the comparison with the script
    // cannot pass with two lists that are wrong in the same way.
    EXPECT_EQ(shown, (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(scripted, shown);
}

TEST_F(ChatWindow, TranscriptKeepsTheLastLineInView) {
    Start();
    for (int i = 1; i <= 40; ++i) chat->AppendLine(QStringLiteral("System"), QStringLiteral("line %1").arg(i));
    auto* box = Control<QPlainTextEdit>("transcript");
    // The forty lines must overflow the box. If they fitted, the last one would be in view without
    // scrolling and the test would prove nothing.
    EXPECT_GT(box->verticalScrollBar()->maximum(), 0);
    const QTextBlock last = box->document()->findBlockByNumber(40);
    ASSERT_EQ(last.text(), QStringLiteral("System:\tline 40"));
    // The cursor's rectangle is given in viewport coordinates, which is why it is compared with
    // the viewport and not with the box.
    const QRect seen = box->cursorRect(QTextCursor(last));
    EXPECT_TRUE(box->viewport()->rect().contains(seen)) << seen.y() << " of " << box->viewport()->height();
}

// A character who echoes each reply makes every line wait a tick in the link;
// lines sent meanwhile queue in the window and reach him in order.
TEST_F(ChatWindow, NoLineSentQuicklyIsLost) {
    Start();
    link->echo = true;
    link->replies = {"hm?", "what?", "go on", "and?", "ok", "right"};
    Send("one");
    Send("two");
    Send("three");
    // The first line has gone to the character and the second is held in the link, which leaves
    // the third in the window's queue.
    EXPECT_EQ(chat->WaitingLines().Size(), 1u);
    EXPECT_EQ(Note()->text(), QStringLiteral("1 line waiting"));
    EXPECT_EQ(chat->Transcript().count(QStringLiteral("Alice:")), 2) << "a waiting line is not shown yet";
    // Stops once the three lines have arrived and gives up after ten ticks, so a lost line ends in
    // a failed comparison and not in an endless loop.
    for (int tick = 0; tick < 10 && link->playerLines.size() < 3; ++tick) chat->Tick();
    EXPECT_EQ(link->playerLines, (std::vector<std::string>{"one", "two", "three"}));
    std::vector<std::string> shown;
    for (const std::string& line : Lines(chat->Transcript()))
        if (line.rfind("Alice:\t", 0) == 0) shown.push_back(line.substr(7));
    EXPECT_EQ(shown, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(Note()->text().isEmpty());
}

TEST_F(ChatWindow, Utf8TextRoundTripsToTheScreen) {
    Start();
    // Mixes two-byte and four-byte characters. The literal is split after its first letter because
    // a hex escape takes all the hex digits that follow it, and the next letter, a, is one.
    const char* line =
        "\xc3\xa7"
        "a va? \xf0\x9f\x92\x94 \xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";
    link->replies = {line};
    Send(line);
    EXPECT_EQ(link->playerLines, std::vector<std::string>{line}) << "the engine reads UTF-8";
    EXPECT_EQ(LastLine(), std::string("Alice:\t") + line);
    chat->Tick();
    EXPECT_EQ(LastLine(), std::string("Bob:\t") + line);
    const QString shown = Control<QPlainTextEdit>("transcript")->toPlainText();
    EXPECT_TRUE(shown.contains(QString::fromUtf8(line)));
    // Text forced through a narrow character set often comes out as question marks. The line
    // itself has a single one followed by a space, so a pair can only come from a conversion.
    EXPECT_FALSE(shown.contains(QStringLiteral("??")));
}

// The counter shows as the limit nears; a paste that would pass it is
// refused whole, with the reason beside the box.
TEST_F(ChatWindow, TheLimitIsShownAndALongPasteRefused) {
    Start();
    QLineEdit* box = chat->InputBox();
    // One character short of the threshold the note is still empty. The next key makes it 40, the
    // first length at which the counter shows.
    QTest::keyClicks(box, QString(CIMDialog::kCounterFrom - 1, QLatin1Char('a')));
    EXPECT_TRUE(Note()->text().isEmpty());
    QTest::keyClicks(box, QStringLiteral("b"));
    EXPECT_EQ(Note()->text(), QStringLiteral("40/50"));

    // The refusal gives the length the line would have had: the 40 characters in the box and the
    // 2000 pasted make 2040.
    QApplication::clipboard()->setText(QString(2000, QLatin1Char('x')));
    box->paste();
    EXPECT_EQ(box->text().size(), 40) << "nothing of the paste is taken";
    EXPECT_EQ(Note()->text(), QStringLiteral("Too long to paste: 2040/50"));
    QTest::keyClicks(box, QStringLiteral("c"));
    EXPECT_EQ(Note()->text(), QStringLiteral("41/50")) << "the next edit clears the refusal";
    // The box holds 41 characters, so 9 of the 20 typed are taken and the rest refused. Typing
    // fills the line as far as it goes, while a paste is taken whole or not at all.
    QTest::keyClicks(box, QString(20, QLatin1Char('d')));
    EXPECT_EQ(box->text().size(), 50);
    EXPECT_EQ(Note()->text(), QStringLiteral("The line is full: 50 characters at most"));
    // The full line is still sent whole, and the note goes with it.
    QTest::keyClick(box, Qt::Key_Return);
    // Builds the 50 characters typed above: 39 times a, then b, c and nine times d.
    EXPECT_EQ(LastLine(), "Alice:\t" + std::string(40, 'a').replace(39, 1, "b") + "c" + std::string(9, 'd'));
    EXPECT_TRUE(Note()->text().isEmpty()) << Note()->text().toStdString();
}

TEST_F(ChatWindow, UpAndDownRecallTheLinesSent) {
    Start();
    Send("first");
    Send("second");
    QLineEdit* box = chat->InputBox();
    // Unsent text must survive the walk through the history: it is what Down returns to after the
    // newest line.
    QTest::keyClicks(box, QStringLiteral("draft"));
    const struct {
        Qt::Key key;
        // The repeated steps are the two ends of the list. Up on the oldest line and Down on the
        // draft change nothing, so the walk does not wrap around.
        const char* text;
    } steps[] = {{Qt::Key_Up, "second"},   {Qt::Key_Up, "first"},   {Qt::Key_Up, "first"},
                 {Qt::Key_Down, "second"}, {Qt::Key_Down, "draft"}, {Qt::Key_Down, "draft"}};
    for (const auto& step : steps) {
        QTest::keyClick(box, step.key);
        EXPECT_EQ(box->text(), QString::fromLatin1(step.text));
    }
    QTest::keyClick(box, Qt::Key_Up);
    // A recalled line is ordinary text in the box and can be sent again as it stands.
    Control("send")->click();
    EXPECT_EQ(LastLine(), "Alice:\tsecond");
}

TEST_F(ChatWindow, EnterSendsWhileTheChatRuns) {
    Start();
    chat->InputBox()->setText(QStringLiteral("hello"));
    QTest::keyClick(chat->InputBox(), Qt::Key_Return);
    EXPECT_EQ(LastLine(), "Alice:\thello");
}

TEST_F(ChatWindow, ClearedPartnerNameLeavesBlankPrefixes) {
    // Called with the pages as they run, so it has to pick out the settings page by its number. It
    // empties the partner's name there as a player would, and must be set before Start.
    pages.inspect = [](CBitmapDialog& page) {
        if (page.ResourceId() == im::kSettingsDialog)
            page.findChild<QLineEdit*>(QString::number(im::setup::kPartnerNameBox))->clear();
    };
    Start();
    EXPECT_EQ(TypingLabel()->text(), QStringLiteral(" is typing..."));
    link->replies = {"hello?"};
    // The first tick fetches the reply and the second shows it. The prefix keeps its colon and tab
    // although the name before them is empty.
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
    // A second click must bring up the window that is already there: the same pointer comes back,
    // and the count below finds one such dialog under the chat.
    Control("debugInfo")->click();
    EXPECT_EQ(chat->DebugWindow(), debug);
    int debugWindows = 0;
    // The chat may own other dialogs as well, so the cast counts only those that are Debug
    // windows.
    for (QDialog* dialog : chat->findChildren<QDialog*>()) debugWindows += dynamic_cast<CDebug*>(dialog) != nullptr;
    EXPECT_EQ(debugWindows, 1);
    EXPECT_TRUE(debug->isVisible());
    EXPECT_EQ(debug->windowTitle(), QStringLiteral("Debug Information"));
    QPushButton* send = Control("send");
    const QRect area = chat->screen()->availableGeometry();
    const QRect chatFrame = chat->frameGeometry();
    // The expected place comes from the same static function the window can use; the table test
    // further down checks the function itself. It works on frames, borders and title bar included,
    // and on screen coordinates, hence the mapping of Send.
    EXPECT_EQ(debug->pos(), CIMDialog::PlaceDebugWindow(area, chatFrame, debug->frameGeometry().size(),
                                                        QRect(send->mapToGlobal(QPoint(0, 0)), send->size()))
                                .debug);

    // Escape hides it; the button brings the same window back.
    QTest::keyClick(debug, Qt::Key_Escape);
    // Hidden, not destroyed: the pointer stays valid and the next click shows the same object.
    EXPECT_FALSE(debug->isVisible());
    Control("debugInfo")->click();
    EXPECT_EQ(chat->DebugWindow(), debug);
    EXPECT_TRUE(debug->isVisible());
}

// The Debug window opens with the focus: Escape then hides it, and only it.
TEST_F(ChatWindow, EscapeInTheDebugWindowHidesOnlyIt) {
    Start();
    Control("debugInfo")->click();
    CDebug* debug = chat->DebugWindow();
    ASSERT_NE(debug, nullptr);
    // Window activation is carried out by the window system some time after the request, so the
    // test waits for it before asking who has the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return debug->isActiveWindow(); }));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // The key goes to the focused child and not to the dialog itself, as a real key press would,
    // so a child that swallowed Escape would fail the test.
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(debug->isVisible());
    EXPECT_FALSE(chat->IsClosed()) << "the conversation goes on";
    EXPECT_EQ(LastLine(), kWelcome);
}

// A pure calculation on rectangles, tested without opening a window. The Debug window goes to the
// chat's right if it fits there, else to its left. If neither side has room, both windows may
// move, so those rows check the result by its properties and give no position.
TEST(DebugWindowPlace, BesideTheChatElseNeitherCoversTheOther) {
    // clang-format off
    const struct {
        const char* what;
        QRect screen, chat;
        QSize debug;
        bool beside;
        QPoint at;   // when beside
    } cases[] = {
        {"wide screen: on the right", {0, 0, 1920, 1080}, {100, 100, 384, 370}, {582, 650}, true, {484, 100}},
        {"no room on the right: on the left", {0, 0, 1280, 1024}, {800, 100, 384, 370}, {582, 650}, true, {217, 100}},
        {"1280 wide, chat in the middle", {0, 0, 1280, 800}, {448, 215, 384, 370}, {582, 650}, false, {}},
        {"a wide Debug window on a 1280 x 1024 screen", {0, 0, 1280, 1024}, {439, 288, 383, 369}, {1031, 648}, false, {}},
        {"room below the chat", {0, 0, 1280, 1024}, {439, 20, 383, 369}, {1031, 600}, false, {}},
        {"screen smaller than the window", {0, 0, 800, 600}, {10, 10, 384, 370}, {582, 650}, false, {}},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Send sits at the chat's lower right.
        const QPoint sendAt(279, 263);
        const QRect send(c.chat.topLeft() + sendAt, QSize(90, 20));
        const CIMDialog::DebugPlacement place = CIMDialog::PlaceDebugWindow(c.screen, c.chat, c.debug, send);
        const QRect debug(place.debug, c.debug), chat(place.chat, c.chat.size());
        if (c.beside) {
            // On the right it starts where the chat ends, at 100 + 384 = 484. On the left it stops
            // one pixel short of the chat, at 800 - 582 - 1 = 217. The top edge is the chat's own.
            EXPECT_EQ(place.debug, c.at) << c.what;
            EXPECT_EQ(place.chat, c.chat.topLeft()) << c.what;
            continue;
        }
        // Holds even when the window is larger than the screen: the top left corner stays on it,
        // and whatever does not fit runs off the right or the bottom.
        EXPECT_GE(debug.x(), c.screen.left()) << c.what;
        EXPECT_GE(debug.y(), c.screen.top()) << c.what;
        // Both fit if the Debug window fits the screen and the two can lie side by side or one
        // above the other. For the 1031 by 648 window the widths make 1414, more than 1280, but
        // the heights make 1017, less than 1024, so they must be stacked.
        const bool bothFit = c.debug.width() <= c.screen.width() && c.debug.height() <= c.screen.height() &&
                             (c.screen.width() > c.debug.width() + c.chat.width() ||
                              c.screen.height() > c.debug.height() + c.chat.height());
        if (bothFit) {
            EXPECT_TRUE(c.screen.contains(debug)) << c.what;
            EXPECT_TRUE(c.screen.contains(chat)) << c.what;
            EXPECT_FALSE(debug.intersects(chat)) << c.what << ": the Debug window covers the chat";
        } else {
            // With no arrangement that shows both, moving the chat would gain nothing, so it stays
            // where the player put it. Some overlap is then accepted.
            EXPECT_EQ(place.chat, c.chat.topLeft()) << c.what << ": no room to move the chat to";
            EXPECT_FALSE(c.screen.width() >= 1280 && debug.intersects(send)) << c.what << " covers Send";
        }
    }
}

TEST_F(ChatWindow, DebugViewsShowEveryEstimatorIndexAndState) {
    Start();
    chat->Tick();
    Control("debugInfo")->click();
    CDebug* debug = chat->DebugWindow();
    ASSERT_NE(debug, nullptr);
    // Reads the same engine as the Debug window but by another path, so the test compares what is
    // shown with the values and not with the window's own copy.
    const DataInterface& data = *chat->Data();

    QTreeWidget* estimators = debug->EstimatorsList();
    QTreeWidget* indices = debug->IndicesList();
    QTreeWidget* spaces = debug->SpacesTree();
    constexpr int spaceCount = 75;
    // The counts are asserted first because the loops below use them as limits, and an index past
    // the end of a tree gives a null item.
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
            // The format gives three decimals, so the text is the rounded value and the comparison
            // is between strings, not floats. The row number is added to the message to find the
            // one that differs.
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
            // Must stop here on a mismatch: the loop runs to the data's count and would otherwise
            // ask for children that do not exist.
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
    // Values are written straight into the engine, past the chat, so the window cannot know of
    // them until Refresh is called. An index without a node has to show as empty text.
    engine.estimators->At(7).value = 0.5f;
    (*engine.spaces)[0]->belief.At(0, 0) = 1.0f;
    (*engine.indices)[kTheTopic].current = nullptr;
    debug->Refresh();
    EXPECT_EQ(estimators->topLevelItem(7)->text(1), QStringLiteral("0.500"));
    EXPECT_EQ(spaces->topLevelItem(0)->child(0)->text(0),
              QString::fromLatin1((*engine.spaces)[0]->StateName(0)) + QStringLiteral(" : 1.000"));
    EXPECT_EQ(indices->topLevelItem(kTheTopic)->text(1), QString());

    link->replies = {"hm."};
    // No Refresh is called here: the iteration that Send runs has to update the open Debug window
    // by itself.
    Send("you there?");
    checkViews("after a tick");
}

TEST_F(ChatWindow, DebugCloseHandsTheFocusBack) {
    Start();
    Control("debugInfo")->click();
    CDebug* debug = chat->DebugWindow();
    ASSERT_NE(debug, nullptr);
    // The focus is first moved into the Debug window on purpose, so that its return to the input
    // box can only come from the Close button.
    debug->activateWindow();
    debug->EstimatorsList()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return debug->isActiveWindow(); }));
    // Close here differs from Escape: it gives the focus back to the chat and leaves the window
    // open, while Escape hides it.
    debug->findChild<QPushButton*>(QStringLiteral("close"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return chat->isActiveWindow(); }));
    EXPECT_TRUE(debug->isVisible()) << "Close leaves the window open";
    EXPECT_EQ(QApplication::focusWidget(), chat->InputBox());
}

// "Play again" starts over in the same window: a new engine, the same names.
TEST_F(ChatWindow, PlayAgainStartsANewConversationWithTheSameNames) {
    Start();
    link->replies = {"fine."};
    Send("it's over");
    const KovaEngine* first = chat->Engine();
    SetTopic("!SUCCESS");
    // Tells the page script which button to press. The ending page runs inside the next tick, so
    // this has to be set before it.
    pages.press = "playAgain";
    chat->Tick();
    EXPECT_EQ(pages.seen.back(), im::kSuccessPicture);
    EXPECT_FALSE(chat->IsClosed());
    EXPECT_FALSE(chat->HasEnded());
    ASSERT_NE(chat->Data(), nullptr);
    // The topic was put on the success node in the old engine. If that engine were still in use,
    // this would be true and the new game would end at once.
    EXPECT_FALSE(chat->Data()->IsSuccess()) << "a new mind, not the ended one";
    EXPECT_NE(IMInterface::_singleton, static_cast<IMInterface*>(link)) << "the link was rebuilt";
    (void)first;
    // The old conversation is cleared from the screen, and the welcome line shows that the
    // connection was made afresh.
    EXPECT_EQ(Lines(chat->Transcript()), std::vector<std::string>{kWelcome});
    EXPECT_EQ(chat->PlayerName(), QStringLiteral("Alice"));
    EXPECT_EQ(chat->PartnerName(), QStringLiteral("Bob"));
    EXPECT_FALSE(chat->InputBox()->isReadOnly());
    EXPECT_TRUE(Control("send")->isEnabled());
    EXPECT_TRUE(chat->WindowTimer().isActive());
    EXPECT_TRUE(chat->ReplayScript().empty());
    link = nullptr;  // the scripted link is gone with the first conversation
    // This goes through the link the window built for itself, which shows that the new
    // conversation takes input and not just that it looks ready.
    Send("hello again");
    EXPECT_EQ(LastLine(), "Alice:\thello again");
}

// The save dialog opens in the player's documents or home, never in the
// folder the program was started from, then where the last save went.
TEST_F(ChatWindow, SavingStartsOutsideTheWorkingFolder) {
    Start();
    const QString folder = chat->SaveFolder();
    EXPECT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QDir(folder).exists()) << folder.toStdString();
    // Either folder passes, since which one the window picks depends on the machine the test runs
    // on.
    const QStringList allowed = {QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath()};
    EXPECT_TRUE(allowed.contains(folder)) << folder.toStdString();
}

// Keeps empty lines, which stand for silent ticks in a script. A file that cannot be opened gives
// an empty list and no error, so callers see a missing file as missing content.
std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A whole conversation with the real character, typed into the window with
// pauses and bursts, saved, and replayed by the replay tool's own code: the
// same lines, the same replies in the same order, the same ending.
TEST_F(ChatWindow, ASavedSessionReplaysExactly) {
    // The same seed goes to the window and to the replay. With another one the character's choices
    // could differ, and so could the replies.
    constexpr unsigned int kSeed = 11;
    Start(false, kSeed);
    EXPECT_EQ(chat->Seed(), kSeed);
    const std::vector<std::string> script = ReadLines(KOVA_HOLDING_FIRM_SCRIPT);
    for (size_t i = 0; i < script.size() && !chat->HasEnded(); ++i) {
        // An empty script line is a pause: the timer ticks once and the player says nothing.
        if (script[i].empty()) {
            chat->Tick();
            continue;
        }
        // The burst sends two lines with no tick between them, so that lines queue up in the
        // window. At index 4, with a line at 5, both are sent and the loop goes on at 6. The check
        // for an ending is repeated because the first of the two may have ended the game.
        Send(script[i].c_str());
        // Every fourth line comes in a burst with the next one.
        if (i % 4 == 0 && i + 1 < script.size() && !script[i + 1].empty() && !chat->HasEnded())
            Send(script[++i].c_str());
    }
    // If the script runs out first, silence carries the conversation on; 200 ticks bound the wait.
    for (int tick = 0; tick < 200 && !chat->HasEnded(); ++tick) chat->Tick();
    ASSERT_TRUE(chat->HasEnded()) << chat->Transcript().toStdString();
    // The ending page is the last one shown, so its number tells which ending it was. It is kept
    // for the comparison with the replay's outcome.
    const bool success = pages.seen.back() == im::kSuccessPicture;

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("session.txt"));
    ASSERT_TRUE(chat->SaveConversation(path));
    const std::vector<std::string> saved = ReadLines(path.toStdString());
    ASSERT_GE(saved.size(), 2u);
    // The second line of the saved file is the command that replays it. It must name the seed used
    // above and the script file that belongs to this session.
    EXPECT_EQ(saved[1], "  sundertalk-replay --seed 11 session.replay.txt");
    const std::vector<std::string> shown = Lines(chat->Transcript());
    // Three header lines come before the transcript, hence the offset.
    EXPECT_EQ(std::vector<std::string>(saved.begin() + 3, saved.end()), shown) << "the transcript, as shown";

    // Who said what, in order, as the window showed it.
    std::vector<std::string> window;
    // Turns the screen's prefixes into the labels used for the replay below, so the two lists can
    // be compared as they are. System lines match neither prefix and drop out, since the replay's
    // lines come from the two speakers only.
    for (const std::string& line : shown) {
        if (line.rfind("Alice:\t", 0) == 0) window.push_back("player: " + line.substr(7));
        if (line.rfind("Bob:\t", 0) == 0) window.push_back("Orvel: " + line.substr(5));
    }
    const std::vector<std::string> ticks = ReadLines(CIMDialog::ReplayScriptPath(path).toStdString());
    // Checks the file against the script in memory before it is replayed, so that a fault in
    // saving is not taken for one in the replay.
    EXPECT_EQ(ticks, chat->ReplayScript());
    chat.reset();  // the replay takes the chat link

    // Only the script and the seed are handed over. The timing of the real window plays no part,
    // because the silent ticks are written in the script.
    ReplayOptions options;
    options.script = ticks;
    options.seeded = true;
    options.seed = kSeed;
    const ReplayResult replay = ReplayConversation(options);
    std::vector<std::string> replayed;
    for (const TranscriptLine& line : replay.lines)
        replayed.push_back((line.player ? "player: " : "Orvel: ") + line.text);
    EXPECT_EQ(replayed, window);
    // The comparison above already fails on a difference; this loop only names the first line
    // where the two part. It runs to the longer length, so a list that ends early is reported as
    // well.
    for (size_t i = 0; i < std::max(replayed.size(), window.size()); ++i)
        if (i >= replayed.size() || i >= window.size() || replayed[i] != window[i]) {
            ADD_FAILURE() << "first difference at line " << i << ": " << (i < replayed.size() ? replayed[i] : "(none)")
                          << " | " << (i < window.size() ? window[i] : "(none)");
            break;
        }
    EXPECT_EQ(replay.outcome, success ? ReplayResult::Success : ReplayResult::Failure);
}

// The ending's text and summary, from whole conversations with the real
// character: the same ticks a window runs, read by the page's summary.
class Endings : public ::testing::Test {
protected:
    // What a played conversation leaves behind. If the ticks ran out before an ending, ending
    // stays None.
    struct Played {
        ChatTurnResult::Ending ending = ChatTurnResult::None;
        ConversationSummary summary;
    };
    // Plays a script without a window, one line for each tick, then up to silentAfter ticks of
    // silence, and stops at the first ending. A script of one line with 300 silent ticks runs at
    // most 301.
    static Played Play(const std::vector<std::string>& script, unsigned int seed, int silentAfter = 40) {
        KovaEngine engine;
        // Seeded before the first turn, so that the same script and seed give the same
        // conversation.
        KovaEngine::SeedRandom(seed);
        DataInterface data(engine);
        IMInterface* link = IMInterface::GetInstance();
        link->Connect();
        ConversationSummary summary(data);
        ChatTurnState state;
        ChatTurnResult::Ending ending = ChatTurnResult::None;
        for (size_t tick = 0; tick < script.size() + silentAfter && ending == ChatTurnResult::None; ++tick) {
            // Past the end of the script nothing is stored, and the turn runs without a new line
            // from the player.
            if (tick < script.size()) kova::StoreText(state.input, script[tick].c_str());
            // The summary looks at the link and the waiting input before the turn, because running
            // the turn may change both.
            summary.BeforeTick(*link, state);
            const ChatTurnResult turn = RunChatTurn(engine, data, *link, state);
            ending = turn.ending;
            // The loop tests the ending only on its next round, so the turn that ends the
            // conversation is still counted in the summary.
            summary.AfterTick(data, turn);
        }
        link->Disconnect();
        IMInterface::ReleaseAllInstances();
        // The engine and the data end with this function while the summary goes on being read, so
        // it has to hold by itself all that its texts need.
        return {ending, summary};
    }
    // The holding-firm script with some of its lines replaced.
    static std::vector<std::string> Firm(const std::vector<std::pair<std::string, std::string>>& replace = {}) {
        // Each pair replaces the first line equal to its left side and no later one, so a script
        // with several lines "no" changes in one place. A text that is not in the script changes
        // nothing.
        std::vector<std::string> script = ReadLines(KOVA_HOLDING_FIRM_SCRIPT);
        for (const auto& [from, to] : replace)
            for (std::string& line : script)
                if (line == from) {
                    line = to;
                    break;
                }
        return script;
    }
    // Joins the tagline and the paragraphs but leaves out the summary field; a test that wants
    // that too adds it.
    static std::string All(const ConversationSummary::Text& text) {
        std::string all = text.tagline;
        for (const std::string& p : text.paragraphs) all += "\n" + p;
        return all;
    }
};

// The three scripts reach the same ending by different manners. Each row names a phrase its text
// must have and phrases that belong to another manner, so a text that mixes two of them fails.
TEST_F(Endings, TheTextFollowsHowThePlayerWentAboutIt) {
    using Manner = ConversationSummary::Manner;
    // clang-format off
    const struct {
        const char* what;
        std::vector<std::string> script;
        Manner manner;
        const char* says;
        std::vector<const char*> never;
    } cases[] = {
        {"kind and firm", Firm({{"i'm sorry", "i care about you, i'm so sorry"}}), Manner::Kind,
         "kindly, and for good", {"insult", "mixed signals"}},
        {"insults",
         Firm({{"you never go out, you are so lazy", "shut up, you are stupid"}, {"no", "you are a loser, shut up"}}),
         Manner::Cruel, "though not kindly", {"kindly, and for good", "dignity"}},
        {"asking to get back together",
         Firm({{"it's not you, it's me", "i love you, let's get back together"}}), Manner::Wavering,
         "mixed signals", {"kindly, and for good", "dignity"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        const Played played = Play(c.script, 2);
        // The rest of the row reads the success text, which says something about this conversation
        // only if it ended that way.
        ASSERT_EQ(played.ending, ChatTurnResult::Success) << c.what;
        EXPECT_EQ(played.summary.HowItWent(), c.manner) << c.what;
        const std::string text = All(played.summary.SuccessText());
        EXPECT_NE(text.find(c.says), std::string::npos) << c.what << "\n" << text;
        for (const char* claim : c.never) EXPECT_EQ(text.find(claim), std::string::npos) << c.what << ": " << claim;
    }
}

TEST_F(Endings, SilenceFailsAndTheTextSaysWhetherItWasSaid) {
    // A single greeting and then silence, with enough ticks allowed for the character to give up
    // by himself.
    const Played silent = Play({"hello"}, 2, 300);
    ASSERT_EQ(silent.ending, ChatTurnResult::Failure);
    EXPECT_EQ(silent.summary.FirmLines(), 0);
    EXPECT_EQ(silent.summary.FailureText().tagline, "He never heard you say it.");

    std::vector<std::string> start = Firm();
    // Stops the script just after the player has said it, so the two failures differ in whether
    // anything firm was said, and the tagline has to tell them apart.
    start.resize(8);  // up to "i need some time apart"
    const Played saidIt = Play(start, 2, 300);
    ASSERT_EQ(saidIt.ending, ChatTurnResult::Failure);
    EXPECT_GE(saidIt.summary.FirmLines(), 1);
    EXPECT_EQ(saidIt.summary.FailureText().tagline, "You said it, then went quiet.");
    EXPECT_EQ(All(saidIt.summary.FailureText()).find("never heard"), std::string::npos);
}

// The summary against the recorded trace of the same conversation: its
// length, his guess and the tick at which he began to resign himself.
TEST_F(Endings, TheSummaryMatchesTheRecordedConversation) {
    // No silent ticks are added: the number of turns is compared with the trace, and extra ones
    // would break that. The seed is the one in the name of the recorded file.
    const Played firm = Play(ReadLines(KOVA_HOLDING_FIRM_SCRIPT), 4, 0);
    const kova::trace::Trace trace = kova::trace::ReadTraceFile(KOVA_TESTS_DIR "/golden/holding-firm-4.jsonl");
    // The space is looked up by name and not by a fixed position. The -1 stays if the trace has no
    // such space, and the assertion stops the test before it is used as an index.
    int space = -1;
    for (size_t s = 0; s < trace.catalogue.spaces.size(); ++s)
        if (trace.catalogue.spaces[s].name == "begin-resignation") space = static_cast<int>(s);
    ASSERT_GE(space, 0);
    int turning = 0;
    for (const kova::trace::Tick& tick : trace.ticks) {
        const std::vector<float>& b = tick.beliefs[space];
        // The turning point is the first tick at which the strongest belief is no longer the first
        // state. max_element returns the earliest of equal values, so a tie with the first state
        // does not count. Zero means not found yet.
        if (!turning && std::max_element(b.begin(), b.end()) != b.begin()) turning = tick.tick;
    }
    ASSERT_GT(turning, 0);
    EXPECT_EQ(firm.summary.TurningPoint(), turning);
    EXPECT_EQ(firm.summary.Ticks(), static_cast<int>(trace.ticks.size()));
    EXPECT_EQ(firm.summary.Guesses(), std::vector<std::string>{"agent-boring"});
    EXPECT_GE(firm.summary.Guilted(), 1);
    const std::string summary = firm.summary.SuccessText().summary;
    EXPECT_NE(summary.find("His guesses at the reason: boring."), std::string::npos) << summary;
    // Some lines came before the turning point and some after it; if all of them were on one side,
    // the two counts would not show that the split works.
    EXPECT_GT(firm.summary.LinesBeforeTurningPoint(), 0);
    EXPECT_LT(firm.summary.LinesBeforeTurningPoint(), firm.summary.PlayerLines());
}

// The summary reads as a person would tell it: about the partner the player
// chose, in minutes rather than ticks, and quoting what was really said last.
TEST_F(Endings, TheWordsFitThePartnerAndTheClock) {
    const Played firm = Play(ReadLines(KOVA_HOLDING_FIRM_SCRIPT), 4, 0);
    using Partner = ConversationSummary::Partner;
    // 75 seconds is nearest to one minute, which gives the "about a minute" looked for below.
    const ConversationSummary::Text her = firm.summary.SuccessText({Partner::Girlfriend, 75});
    const std::string all = All(her) + "\n" + her.summary;
    // The spaces and capitals keep these from matching inside other words: "she " and "the " both
    // contain "he ". The word tick is here because the player should read of minutes.
    for (const char* word : {" he ", "He ", " him", " his", "His ", "himself", "tick", "guilted you never"})
        EXPECT_EQ(all.find(word), std::string::npos) << word << " in:\n" << all;
    for (const char* words : {"It took about a minute", "She ", "Her guesses", "herself"})
        EXPECT_NE(all.find(words), std::string::npos) << words << " not in:\n" << all;
    EXPECT_NE(all.find(firm.summary.LastWords()), std::string::npos) << all;
    const std::string him = firm.summary.SuccessText({Partner::Boyfriend, 0}).summary;
    // With 0 seconds no time is mentioned at all, and the summary opens with the number of lines
    // sent.
    EXPECT_EQ(him.rfind("You sent ", 0), 0u) << him;
    EXPECT_NE(him.find("He "), std::string::npos) << him;

    const Played silent = Play({"hello"}, 2, 300);
    const std::string alone = silent.summary.FailureText().summary;
    EXPECT_NE(alone.find("You sent one line. He did not take it as an insult"), std::string::npos) << alone;
    EXPECT_NE(alone.find("never pleaded"), std::string::npos) << alone;

    // The time is rounded to the nearest unit: 100 seconds to 2 minutes, and 59 minutes to an hour
    // and not to a count of minutes. Only well below a minute does it say less than one.
    const struct {
        long long seconds;
        const char* says;
    } clocks[] = {{10, "less than a minute"},
                  {60, "about a minute"},
                  {100, "about 2 minutes"},
                  {59 * 60, "about an hour"},
                  {3 * 3600, "about 3 hours"}};
    for (const auto& c : clocks) EXPECT_EQ(ConversationSummary::Duration(c.seconds), c.says) << c.seconds;
}

// The page shows the chosen text's summary under the picture.
TEST(EndingPage, ShowsTheSummaryUnderThePicture) {
    // This test has no fixture to create the application, and the page is a widget, so it asks for
    // it here.
    imtest::App();
    ConversationSummary::Text text{"You ended it.", {"one", "two"}, "It took about a minute, and you sent 21 lines."};
    CEnding page(im::kSuccessPicture, text, nullptr);
    // Lays out the page without running it as a dialog, so its parts can be read straight away.
    page.InitDialog();
    QLabel* summary = page.SummaryLabel();
    EXPECT_EQ(summary->text(), QStringLiteral("It took about a minute, and you sent 21 lines."));
    // Checks that the label starts below the picture's area, so a summary cannot cover the
    // picture.
    EXPECT_GE(summary->geometry().top(), im::kPageHeight);
    for (const char* name : {"next", "playAgain", "save"}) {
        auto* button = page.findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        // Return presses a dialog's default button and Space the focused one. With neither role on
        // these buttons, keys typed for the chat cannot answer the page, which is what the ending
        // test above relies on.
        EXPECT_FALSE(button->isDefault()) << name;
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << name;
    }
}

}  // namespace
