// The Debug Information window looking back: the tick slider shows the mind
// as it was, the timeline charts a space with the conversation's lines, and
// "Why?" explains the reply. Real widgets, the real character, offscreen.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScatterSeries>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>

#include <kova/DataInterface.h>
#include <kova/KovaEngine.h>

#include "Debug.h"
#include "IMDialog.h"
#include "ImTestSupport.h"

using namespace kova;

namespace {

// A copy of what the engine held after one tick. Beliefs go by space and then by state, in the
// order DataInterface numbers them, and the index nodes are copied into strings, so the values can
// be compared long after the engine has moved on.
struct Seen {
    std::vector<float> estimators;
    std::vector<std::vector<float>> beliefs;
    std::vector<std::string> indices;
};

// Play appends to seen, so seen[t] is the mind after play t + 1. It can be set against history
// entry t as long as one Play records one tick; the slider test checks this by comparing the two
// sizes.
class DebugHistory : public ::testing::Test {
protected:
    // The application object comes before the dialog because Qt widgets cannot be built without
    // one. A failed assertion here keeps the test body from running without an engine.
    void SetUp() override {
        imtest::App();
        chat = std::make_unique<CIMDialog>();
        chat->SetPageRunner(pages.Runner());
        chat->InitDialog();
        ASSERT_NE(chat->Engine(), nullptr);
    }
    void TearDown() override {
        // The dialog is destroyed before the interface instances are released, so it does not
        // outlive them.
        chat.reset();
        IMInterface::ReleaseAllInstances();
    }

    // One tick with the line typed (or none), and what the engine then holds.
    void Play(const char* line) {
        // An empty string stands for a tick with nothing typed. Otherwise the line goes in through
        // the send button, as a user would do it, and the click has to bring the tick itself,
        // since Tick is not called on that path.
        if (*line) {
            chat->InputBox()->setText(QString::fromLatin1(line));
            chat->findChild<QPushButton*>(QStringLiteral("send"))->click();
        } else {
            chat->Tick();
        }
        const DataInterface& data = *chat->Data();
        Seen s;
        for (int i = 0; i < data.EstimatorCount(); ++i) s.estimators.push_back(data.EstimatorValue(i));
        for (int k = 0; k < data.SpaceCount(); ++k) {
            s.beliefs.emplace_back();
            for (int j = 0; j < data.StateCount(k); ++j) s.beliefs.back().push_back(data.StateBelief(k, j));
        }
        for (int i = 0; i < data.IndexCount(); ++i) s.indices.emplace_back(data.IndexNode(i));
        seen.push_back(s);
    }

    // Compares the text on screen, so a difference too small for three decimals passes: 0.50001
    // and 0.5 both read "0.500". The Seen must hold at least 958 estimators, 75 spaces and 9
    // indices. A failed ASSERT leaves this helper but not the test that called it.
    void ExpectViewsShow(CDebug& debug, const Seen& s, const char* when) {
        for (int i = 0; i < 958; ++i)
            ASSERT_EQ(debug.EstimatorsList()->topLevelItem(i)->text(1), QString::asprintf("%5.3f", s.estimators[i]))
                << when << ", estimator " << i;
        // A state's row has its name before the number, so just the ending is matched, such as " :
        // 0.250".
        for (int k = 0; k < 75; ++k)
            for (int j = 0; j < static_cast<int>(s.beliefs[k].size()); ++j)
                ASSERT_TRUE(debug.SpacesTree()->topLevelItem(k)->child(j)->text(0).endsWith(
                    QString::asprintf(" : %5.3f", s.beliefs[k][j])))
                    << when << ", space " << k;
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(debug.IndicesList()->topLevelItem(i)->text(1), QString::fromLatin1(s.indices[i].c_str())) << when;
    }

    // Declared before the dialog that uses its runner, and so destroyed after it.
    imtest::PageScript pages;
    std::unique_ptr<CIMDialog> chat;
    std::vector<Seen> seen;
};

TEST_F(DebugHistory, SliderShowsTheMindAsItWasAtEachTick) {
    const char* script[] = {"hello", "", "we need to talk", "", "i want to break up", "", "you never go out", ""};
    // One tick runs before the window exists and the other seven while it is open, so both ways of
    // filling the views are covered.
    Play(script[0]);
    chat->findChild<QPushButton*>(QStringLiteral("debugInfo"))->click();
    CDebug* debug = chat->DebugWindow();
    ASSERT_NE(debug, nullptr);
    for (size_t i = 1; i < std::size(script); ++i) Play(script[i]);

    const int ticks = chat->History().Size();
    ASSERT_EQ(ticks, static_cast<int>(seen.size()));  // recorded from the first tick, before the window opened
    QSlider* slider = debug->HistorySlider();
    EXPECT_EQ(slider->maximum(), ticks - 1);
    EXPECT_EQ(slider->value(), ticks - 1);
    // -1 means the window follows the newest tick. With eight ticks the slider stands at 7, yet
    // ShownTick gives -1 and not 7.
    EXPECT_EQ(debug->ShownTick(), -1);
    ExpectViewsShow(*debug, seen.back(), "now");

    // Slider positions count from 0 and the label from 1, so position 2 reads "tick 3 of 8". The
    // positions stay below the last one, which would mean following.
    for (const int t : {0, 2, 4}) {
        slider->setValue(t);
        EXPECT_EQ(debug->ShownTick(), t);
        EXPECT_EQ(debug->HistoryLabel()->text(), QStringLiteral("tick %1 of %2").arg(t + 1).arg(ticks));
        ExpectViewsShow(*debug, seen[static_cast<size_t>(t)], ("tick " + std::to_string(t + 1)).c_str());
    }
    // Looking back holds while the conversation goes on; the end follows it again.
    slider->setValue(2);
    // A ninth tick arrives while the slider stands at position 2. The views must keep showing
    // seen[2], though seen.back() is now the new tick.
    Play("");
    EXPECT_EQ(debug->ShownTick(), 2);
    ExpectViewsShow(*debug, seen[2], "held at tick 3");
    // The maximum is read afresh, as the history has grown since the slider was first checked.
    slider->setValue(slider->maximum());
    EXPECT_EQ(debug->ShownTick(), -1);
    ExpectViewsShow(*debug, seen.back(), "following again");
}

TEST_F(DebugHistory, TimelineChartsTheChosenSpaceWithTheLines) {
    const char* script[] = {"hello", "", "we need to talk", "i want to break up", "", ""};
    for (const char* line : script) Play(line);
    chat->findChild<QPushButton*>(QStringLiteral("debugInfo"))->click();
    CDebug* debug = chat->DebugWindow();
    ASSERT_NE(debug, nullptr);
    debug->TimelineSpace()->setCurrentIndex(debug->TimelineSpace()->findText(QStringLiteral("greeting")));
    QChart* chart = debug->TimelineChart()->chart();
    EXPECT_EQ(chart->title(), QStringLiteral("greeting"));

    const MindHistory& history = chat->History();
    // The position in the combo box is used as the space's number in the history, so the box must
    // list the spaces in the engine's order.
    const int space = debug->TimelineSpace()->currentIndex();
    int areas = 0;
    QScatterSeries* playerMarks = nullptr;
    QScatterSeries* replyMarks = nullptr;
    for (QAbstractSeries* series : chart->series()) {
        if (auto* area = qobject_cast<QAreaSeries*>(series)) {
            ++areas;
            // The area of a state spans exactly its belief at every tick.
            for (int t = 0; t < history.Size(); ++t) {
                // The border lines have two points per tick, making steps: tick entry t owns
                // points 2t and 2t + 1. For entry 2 the point read is number 4, at the left edge
                // of the step, half a tick before the tick's own number.
                const QPointF top = area->upperSeries()->at(2 * t), bottom = area->lowerSeries()->at(2 * t);
                int state = 0;
                // Areas are matched to states by name, not by position. The search relies on the
                // area bearing the name of a state in this space.
                while (QString::fromLatin1(history.Names().spaces[space].states[state].c_str()) != area->name())
                    ++state;
                // The areas are stacked, so a belief is the height between the two borders, not
                // the upper value. The tolerance allows for rounding in the sums.
                EXPECT_NEAR(top.y() - bottom.y(), history.At(t).beliefs[space][state], 1e-6) << t;
                EXPECT_DOUBLE_EQ(top.x(), history.At(t).tick - 0.5);
            }
        } else if (auto* marks = qobject_cast<QScatterSeries*>(series)) {
            (marks->name() == QStringLiteral("player's lines") ? playerMarks : replyMarks) = marks;
        }
    }
    EXPECT_GE(areas, 2);  // greeted, he moves on from "begin"
    // The legend names every state drawn in full, and each mark tells its line.
    for (QAbstractSeries* series : chart->series()) {
        if (qobject_cast<QAreaSeries*>(series)) {
            // The label holds HTML, so names are escaped before they are looked for.
            EXPECT_TRUE(debug->TimelineLegend()->text().contains(series->name().toHtmlEscaped()))
                << series->name().toStdString();
        }
    }
    // The names are given in the separate legend label, so the chart's built-in legend stays
    // hidden.
    EXPECT_FALSE(chart->legend()->isVisible());
    ASSERT_NE(playerMarks, nullptr);
    ASSERT_NE(replyMarks, nullptr);
    std::vector<double> typed, replied;
    // The expected marks are worked out from the history itself, in tick order, which is also the
    // order the points must have.
    for (int t = 0; t < history.Size(); ++t) {
        if (!history.At(t).player.empty()) typed.push_back(history.At(t).tick);
        if (!history.At(t).reply.empty()) replied.push_back(history.At(t).tick);
    }
    ASSERT_EQ(playerMarks->count(), static_cast<int>(typed.size()));
    // The script types at ticks 1, 3 and 4.
    EXPECT_EQ(typed.size(), 3u);
    for (int i = 0; i < playerMarks->count(); ++i) {
        EXPECT_EQ(playerMarks->at(i).x(), typed[static_cast<size_t>(i)]);
        const int tick = static_cast<int>(typed[static_cast<size_t>(i)]);
        // Ticks count from 1 and history entries from 0, so the mark at tick 3 tells the line of
        // entry 2. The flag chooses between the player's line and the reply.
        EXPECT_EQ(debug->TimelineTip(true, tick), QStringLiteral("tick %1, player: ").arg(tick) +
                                                      QString::fromLatin1(history.At(tick - 1).player.c_str()));
    }
    for (int i = 0; i < replyMarks->count(); ++i)
        EXPECT_TRUE(
            debug->TimelineTip(false, static_cast<int>(replyMarks->at(i).x())).contains(QStringLiteral("Orvel: ")));
    ASSERT_EQ(replyMarks->count(), static_cast<int>(replied.size()));
    // Without a reply the loop over the reply marks would pass having checked nothing.
    EXPECT_FALSE(replied.empty());
}

TEST_F(DebugHistory, WhyExplainsTheReplyShown) {
    for (const char* line : {"hello", "", "", "we need to talk", "", ""}) Play(line);
    chat->findChild<QPushButton*>(QStringLiteral("debugInfo"))->click();
    CDebug* debug = chat->DebugWindow();
    ASSERT_NE(debug, nullptr);
    const MindHistory& history = chat->History();
    // Walks back to the latest tick with a reply; -1 means there was none, and the assertion then
    // stops the test.
    int last = history.Size() - 1;
    while (last >= 0 && history.At(last).reply.empty()) --last;
    ASSERT_GE(last, 0);
    // The slider is still at the end, where the view has to explain the latest reply even if
    // silent ticks came after it.
    const QString now = debug->WhyView()->toPlainText();
    EXPECT_TRUE(now.contains(QStringLiteral("Orvel: ") + QString::fromLatin1(history.At(last).reply.c_str())))
        << now.toStdString();
    EXPECT_TRUE(now.contains(QStringLiteral("path:")));
    EXPECT_TRUE(now.contains(QString::fromLatin1(history.WhyAt(last).c_str())));
    // The first reply, the greeting, at its own tick.
    int first = 0;
    while (history.At(first).reply.empty()) ++first;
    // The search for the first reply needs no end check, because one was already found above.
    debug->HistorySlider()->setValue(first);
    const QString then = debug->WhyView()->toPlainText();
    // The heading counts from 1, so a reply in entry 1 would be headed "Tick 2".
    EXPECT_TRUE(then.startsWith(QStringLiteral("Tick %1\nplayer: hello").arg(first + 1))) << then.toStdString();
    EXPECT_TRUE(then.contains(QStringLiteral("greeting:"))) << then.toStdString();
}

TEST_F(DebugHistory, WhyWrapsAndTellsWhyNotForAnyGenerator) {
    for (const char* line : {"hello", "", "", "we need to talk", ""}) Play(line);
    chat->findChild<QPushButton*>(QStringLiteral("debugInfo"))->click();
    CDebug* debug = chat->DebugWindow();
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->WhyView()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(debug->WhyNotGenerator()->count(), 130);
    debug->WhyNotGenerator()->setCurrentIndex(debug->WhyNotGenerator()->findText(QStringLiteral("gotta-go:begin")));
    // The answer is asked for by the click, after the generator has been chosen.
    debug->WhyNotButton()->click();
    const QString answer = debug->WhyNotView()->toPlainText();
    EXPECT_TRUE(answer.contains(QStringLiteral("gotta-go:begin: belief "))) << answer.toStdString();
    EXPECT_TRUE(answer.contains(QStringLiteral("the state's belief is 0"))) << answer.toStdString();
    // Looking back, the live mind is not that tick's: it says so.
    debug->HistorySlider()->setValue(1);
    // Five ticks put the end of the slider at 4, so position 1 is looking back, and the same
    // question now gets a hint in place of an answer.
    debug->WhyNotButton()->click();
    EXPECT_TRUE(debug->WhyNotView()->toPlainText().contains(QStringLiteral("move the slider to the end")));
}

TEST_F(DebugHistory, WatchListAndFilter) {
    for (const char* line : {"hello", "", "", "we need to talk", ""}) Play(line);
    chat->findChild<QPushButton*>(QStringLiteral("debugInfo"))->click();
    CDebug* debug = chat->DebugWindow();
    ASSERT_NE(debug, nullptr);
    // One name is a space, one a state within it and one matches nothing. The unknown name still
    // gets its row, with a note where the value would be.
    debug->WatchNames()->setText(QStringLiteral("greeting, greeting:p-greeted, nonsense"));
    QTreeWidget* watch = debug->WatchList();
    ASSERT_EQ(watch->topLevelItemCount(), 3);
    EXPECT_EQ(watch->topLevelItem(2)->text(1), QStringLiteral("(no such feature)"));
    // At each tick shown, the values of that tick, a change since the one before in bold.
    const MindHistory& history = chat->History();
    const int space = debug->TimelineSpace()->findText(QStringLiteral("greeting"));
    int changes = 0;
    // Starts at 1 because a change needs a tick before it, and stops short of the last position,
    // where the window follows the live mind. Five ticks give positions 1, 2 and 3.
    for (int t = 1; t < history.Size() - 1; ++t) {
        debug->HistorySlider()->setValue(t);
        const auto belief = [&](int i) { return history.At(i).beliefs[space][1]; };
        // The lambda reads state 1 by number, so this makes sure it is the state that the second
        // watch row names.
        ASSERT_EQ(history.Names().spaces[space].states[1], "p-greeted");
        EXPECT_EQ(watch->topLevelItem(1)->text(1), QString::asprintf("%5.3f", belief(t)));
        // A change counts when the printed text differs: 0.1234 to 0.1231 prints "0.123" twice and
        // must not turn bold.
        const bool changed = QString::asprintf("%5.3f", belief(t)) != QString::asprintf("%5.3f", belief(t - 1));
        EXPECT_EQ(watch->topLevelItem(1)->font(1).bold(), changed) << "tick " << t + 1;
        changes += changed;
    }
    // At least one bold row must have been seen, or the check of the font would prove little.
    EXPECT_GT(changes, 0);
    // A double click on an estimator pins it.
    QTreeWidgetItem* agentTurn =
        debug->EstimatorsList()->findItems(QStringLiteral("agent-turn"), Qt::MatchExactly).value(0);
    // value(0) gives null when the search finds nothing.
    ASSERT_NE(agentTurn, nullptr);
    // The signal is emitted directly, with no mouse event. The pinned name is added to the end of
    // the text already in the field.
    emit debug->EstimatorsList()->itemDoubleClicked(agentTurn, 0);
    EXPECT_EQ(debug->WatchNames()->text(), QStringLiteral("greeting, greeting:p-greeted, nonsense, agent-turn"));
    // The filter keeps the estimators whose names hold the text.
    debug->EstimatorFilter()->setText(QStringLiteral("GREETING"));
    int shown = 0;
    for (int i = 0; i < debug->EstimatorsList()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = debug->EstimatorsList()->topLevelItem(i);
        EXPECT_EQ(item->isHidden(), !item->text(0).contains(QStringLiteral("greeting"), Qt::CaseInsensitive));
        shown += !item->isHidden();
    }
    // Some rows must stay and some must go, so a filter that hides nothing or everything fails.
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 958);
    debug->EstimatorFilter()->clear();
    EXPECT_FALSE(debug->EstimatorsList()->topLevelItem(957)->isHidden());
}

// A content item opens in the writer's editor at its row, or shows the row.
TEST_F(DebugHistory, OpensAContentItemAtItsRow) {
    Play("hello");
    chat->findChild<QPushButton*>(QStringLiteral("debugInfo"))->click();
    CDebug* debug = chat->DebugWindow();
    ASSERT_NE(debug, nullptr);
    QTreeWidgetItem* agentTurn =
        debug->EstimatorsList()->findItems(QStringLiteral("agent-turn"), Qt::MatchExactly).value(0);
    ASSERT_NE(agentTurn, nullptr);
    // The third column gives the place as a file name, a colon and a row number.
    const QString place = agentTurn->text(2);
    ASSERT_TRUE(place.startsWith(QStringLiteral("estimators.txt:"))) << place.toStdString();
    const QString row = QStringLiteral("agent-turn = ");

    // With neither variable set there is no editor to start, and OpenSource returns the place
    // followed by the text of the row.
    qunsetenv("VISUAL");
    qunsetenv("EDITOR");
    EXPECT_TRUE(debug->OpenSource(place).startsWith(place + QStringLiteral(": ") + row))
        << debug->OpenSource(place).toStdString();

    // An editor is given the line and the file.
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("editor.sh")), seen = dir.filePath(QStringLiteral("args"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(seen).toUtf8());
    file.close();
    // The script needs the execute bit to be started as a program.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("EDITOR", script.toUtf8());
    emit debug->EstimatorsList()->itemClicked(agentTurn, 2);
    // Cleared straight after the click, so that later tests in the same process do not start the
    // script.
    qunsetenv("EDITOR");
    // The editor runs as a process of its own, so the test waits for its output, up to 100 times
    // 20 ms, or two seconds. The size is 0 both while the file is missing and while it is still
    // empty.
    for (int i = 0; i < 100 && !QFileInfo(seen).size(); ++i) QThread::msleep(20);
    QFile args(seen);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly))
        << debug->findChild<QLabel*>(QStringLiteral("status"))->text().toStdString();
    const QString line = QString::fromUtf8(args.readAll()).trimmed();
    // The row number is what follows the colon: a place ending in ":12" must give "+12 " ahead of
    // the path.
    EXPECT_TRUE(
        line.startsWith(QStringLiteral("+") + place.mid(place.indexOf(QLatin1Char(':')) + 1) + QStringLiteral(" ")))
        << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("content/orvel/estimators.txt"))) << line.toStdString();
}

}  // namespace
