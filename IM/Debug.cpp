/*
 * Shows the state of the engine's mind beside the chat: estimators, indices and spaces on the
 * left, and a history panel with a timeline, explanations and watched values on the right. The
 * constructor lays out the widgets, and BuildViews fills the rows in engine order, so a row's
 * position is its engine number. Refresh then writes live values into those rows, and ShowSnapshot
 * writes recorded ones. The shared field shown chooses between them: -1 follows the conversation,
 * another value is the index of an earlier tick. Both end in UpdateHistory, which brings the
 * history panel up to date.
 */
#include "Debug.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScatterSeries>
#include <QSlider>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeWidget>
#include <QValueAxis>

#include <kova/DataInterface.h>
#include <kova/ExplainInterface.h>
#include <kova/Timer.h>

#include "DialogUnits.h"
#include "ExplainText.h"
#include "History.h"
#include "IMDialog.h"
#include "Resources.h"
#include "WhyNot.h"

using namespace kova;

namespace {

// Engine text is read as Latin-1, one character per byte, so a byte above 127 is not taken as part
// of a UTF-8 sequence.
QString FromEngine(const char* text) { return QString::fromLatin1(text); }
QString FromEngine(const std::string& text) { return QString::fromLatin1(text.c_str()); }

// The history panel, right of the design's three views, in dialog units.
constexpr int kHistoryWidth = 300;

// A qualitative palette, the same as the replay tool's pictures.
const char* const kColours[] = {"#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f", "#edc948",
                                "#b07aa1", "#ff9da7", "#9c755f", "#bab0ac", "#1f77b4", "#8c564b"};

QTreeWidget* ReportList(QWidget* parent, const char* name, QRect rect, const char* second, int firstWidth,
                        int secondWidth) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setGeometry(rect);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setHeaderLabels({QStringLiteral("Name"), QString::fromLatin1(second)});
    list->setColumnWidth(0, firstWidth);
    list->setColumnWidth(1, secondWidth);
    return list;
}

void Label(QWidget* parent, const char* text, QRect rect) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setGeometry(rect);
}

}  // namespace

// Both pointers are kept and used again on later refreshes, so they must stay valid as long as the
// window shows them; Rebind replaces the first.
CDebug::CDebug(DataInterface* inspected, CIMDialog* chat, QWidget* parent)
    : CBitmapDialog(im::kDebugDialog, parent), data(inspected), owner(chat) {
    using im::DialogRect;
    setWindowTitle(QStringLiteral("Debug Information"));
    // The history panel widens the design's 387 units to 687; its views start at 388 and are at
    // most 294 wide, so they end at 682.
    setFixedSize(im::DialogSize(387 + kHistoryWidth, 399));

    Label(this, "Estimators", DialogRect(7, 7, 50, 9));
    estimatorFilter = new QLineEdit(this);
    estimatorFilter->setObjectName(QStringLiteral("estimatorFilter"));
    estimatorFilter->setPlaceholderText(QStringLiteral("filter by name"));
    estimatorFilter->setClearButtonEnabled(true);
    estimatorFilter->setGeometry(DialogRect(60, 5, 120, 12));
    connect(estimatorFilter, &QLineEdit::textChanged, this, [this] { FilterEstimators(); });
    estimatorsList = ReportList(this, "estimators", DialogRect(7, 18, 173, 246), "Value", 180, 50);
    // ReportList sets two headers; this list needs a third column for the place in the source,
    // which a click opens.
    estimatorsList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value"), QStringLiteral("Written at")});
    estimatorsList->setColumnWidth(2, 140);
    connect(estimatorsList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        if (column == 2 && !item->text(2).isEmpty()) OpenSource(item->text(2));
    });
    Label(this, "Indices", DialogRect(7, 269, 174, 9));
    indicesList = ReportList(this, "indices", DialogRect(7, 280, 173, 85), "Node", 130, 100);
    Label(this, "Conversation Spaces", DialogRect(186, 6, 174, 8));
    spacesTree = new QTreeWidget(this);
    spacesTree->setObjectName(QStringLiteral("spaces"));
    spacesTree->setGeometry(DialogRect(184, 18, 196, 347));
    spacesTree->setHeaderHidden(true);
    spacesTree->setUniformRowHeights(true);
    connect(spacesTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // BuildViews stores the place under UserRole. Rows made without an engine have none, and a
        // double click on them does nothing.
        const QString place = item->data(0, Qt::UserRole).toString();
        if (!place.isEmpty()) OpenSource(place);
    });

    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("close"));
    close->setGeometry(DialogRect(7, 370, 50, 14));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, [this] {
        owner->activateWindow();
        owner->InputBox()->setFocus();
    });
    statusLine = new QLabel(QStringLiteral("Status:"), this);
    statusLine->setObjectName(QStringLiteral("status"));
    statusLine->setGeometry(DialogRect(7, 384, 373, 9));

    BuildHistoryViews();

    SetBackground(im::kGradientPicture);
    SetDrawMode(kStretch);
}

void CDebug::BuildHistoryViews() {
    using im::DialogRect;
    Label(this, "History", DialogRect(388, 7, 100, 9));
    historySlider = new QSlider(Qt::Horizontal, this);
    historySlider->setObjectName(QStringLiteral("historySlider"));
    historySlider->setGeometry(DialogRect(388, 18, 200, 12));
    historySlider->setRange(0, 0);
    historyLabel = new QLabel(QStringLiteral("no tick yet"), this);
    historyLabel->setObjectName(QStringLiteral("historyTick"));
    historyLabel->setGeometry(DialogRect(592, 18, 92, 12));
    // The last position means following the conversation and is passed on as -1: with 10 ticks,
    // value 9 gives -1, while value 8 shows the tick at index 8.
    connect(historySlider, &QSlider::valueChanged, this,
            [this](int value) { ShowTick(value >= owner->History().Size() - 1 ? -1 : value); });

    historyTabs = new QTabWidget(this);
    historyTabs->setObjectName(QStringLiteral("historyTabs"));
    historyTabs->setGeometry(DialogRect(388, 34, kHistoryWidth - 6, 236));

    auto* timeline = new QWidget(historyTabs);
    timelineSpace = new QComboBox(timeline);
    timelineSpace->setObjectName(QStringLiteral("timelineSpace"));
    timelineSpace->setGeometry(DialogRect(2, 2, 200, 12));
    timelineChart = new QChartView(timeline);
    timelineChart->setObjectName(QStringLiteral("timelineChart"));
    timelineChart->setGeometry(DialogRect(0, 16, kHistoryWidth - 10, 170));
    timelineChart->setRenderHint(QPainter::Antialiasing);
    // The chart's own legend cuts long state names; this one wraps instead.
    timelineLegend = new QLabel(timeline);
    timelineLegend->setObjectName(QStringLiteral("timelineLegend"));
    timelineLegend->setGeometry(DialogRect(2, 187, kHistoryWidth - 14, 30));
    timelineLegend->setWordWrap(true);
    timelineLegend->setTextFormat(Qt::RichText);
    timelineLegend->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    connect(timelineSpace, &QComboBox::currentIndexChanged, this, [this] { DrawTimeline(); });
    historyTabs->addTab(timeline, QStringLiteral("Timeline"));

    auto* why = new QWidget(historyTabs);
    QFont fixed(QStringLiteral("DejaVu Sans Mono"));
    // The hint makes Qt choose another monospaced font where the named one is not installed.
    fixed.setStyleHint(QFont::Monospace);
    fixed.setPointSize(8);
    whyView = new QPlainTextEdit(why);
    whyView->setObjectName(QStringLiteral("whyView"));
    whyView->setReadOnly(true);
    whyView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    whyView->setFont(fixed);
    whyView->setGeometry(DialogRect(0, 0, kHistoryWidth - 10, 150));
    whyNotGenerator = new QComboBox(why);
    whyNotGenerator->setObjectName(QStringLiteral("whyNotGenerator"));
    whyNotGenerator->setGeometry(DialogRect(2, 153, 200, 12));
    whyNotButton = new QPushButton(QStringLiteral("Why not?"), why);
    whyNotButton->setObjectName(QStringLiteral("whyNot"));
    whyNotButton->setGeometry(DialogRect(206, 153, 60, 12));
    connect(whyNotButton, &QPushButton::clicked, this, [this] { ShowWhyNot(); });
    whyNotView = new QPlainTextEdit(why);
    whyNotView->setObjectName(QStringLiteral("whyNotView"));
    whyNotView->setReadOnly(true);
    whyNotView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    whyNotView->setFont(fixed);
    whyNotView->setGeometry(DialogRect(0, 167, kHistoryWidth - 10, 54));
    historyTabs->addTab(why, QStringLiteral("Why?"));
    BuildReloadView();

    Label(this, "Watch", DialogRect(388, 274, 30, 9));
    watchNames = new QLineEdit(this);
    watchNames->setObjectName(QStringLiteral("watchNames"));
    watchNames->setPlaceholderText(QStringLiteral("spaces, space:state, estimators, indices; comma between"));
    watchNames->setGeometry(DialogRect(420, 272, kHistoryWidth - 38, 12));
    connect(watchNames, &QLineEdit::textChanged, this, [this] { UpdateWatch(); });
    watchList = ReportList(this, "watchList", DialogRect(388, 286, kHistoryWidth - 6, 79), "Value", 200, 150);
    // Adds the double-clicked estimator to the watched names unless it is there already. The names
    // are trimmed first so that "a, b" matches "b", and setText runs UpdateWatch through
    // textChanged when the text differs.
    connect(estimatorsList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const QString name = item->text(0);
        QStringList names = watchNames->text().split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (QString& n : names) n = n.trimmed();
        if (!names.contains(name)) names.append(name);
        watchNames->setText(names.join(QStringLiteral(", ")));
    });
}

// Opens a place of the form file:line in the user's editor, or shows that source row in the status
// line when this is not possible. The split is at the last colon, so "talk/a.txt:12" gives
// "talk/a.txt" and "12", and a colon earlier in the path stays in the file name. The text shown is
// also returned.
QString CDebug::OpenSource(const QString& place) {
    const int colon = place.lastIndexOf(QLatin1Char(':'));
    const QString file = place.left(colon);
    const QString line = place.mid(colon + 1);
    // An empty folder name stands for the built-in content, whose prefix is joined to the file
    // name as it is, without a slash.
    const std::string folder = owner->ContentFolder();
    const QString path =
        QString::fromStdString(folder.empty() ? kova::explain::BuiltInContentPrefix() : folder + "/") + file;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString editor = environment.value(QStringLiteral("VISUAL"));
    if (editor.isEmpty()) editor = environment.value(QStringLiteral("EDITOR"));
    QString done;
    if (!editor.isEmpty() && QFileInfo(path).isFile()) {
        // The variable may hold arguments as well as a program: "emacs -nw" becomes the program
        // emacs with -nw, followed by "+12" and the path.
        QStringList command = QProcess::splitCommand(editor);
        const QString program = command.takeFirst();
        command << QStringLiteral("+") + line << path;
        // When the program cannot be started, done stays empty and the fallback below still gives
        // the user the row.
        if (QProcess::startDetached(program, command))
            done = QStringLiteral("opened %1:%2 in %3").arg(path, line, program);
    }
    if (done.isEmpty()) {
        // No editor to open it in: the row itself.
        QString row;
        // The engine is asked with the file name as it stood in the place, without the folder
        // prefix. Without an engine the row stays empty and the place alone is shown.
        if (KovaEngine* engine = owner->Engine())
            row = FromEngine(ExplainInterface(*engine).SourceLine(file.toStdString(), line.toInt()));
        done = place + QStringLiteral(": ") + row.trimmed();
    }
    // The next Refresh writes the processing time over this text, but the tooltip keeps it.
    statusLine->setText(done);
    statusLine->setToolTip(done);
    return done;
}

QString CDebug::TimelineTip(bool player, int tick) const {
    // The key is the speaker and the tick's own number, not its index in the history. A missing
    // entry gives an empty string, for which QToolTip shows nothing.
    const auto it = timelineTips.find({player, tick});
    return it == timelineTips.end() ? QString() : it->second;
}

// Rows are hidden, not removed, because Refresh and ShowSnapshot take a row's position as the
// estimator's number. An empty filter brings them all back.
void CDebug::FilterEstimators() {
    const QString part = estimatorFilter->text().trimmed();
    for (int i = 0; i < estimatorsList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = estimatorsList->topLevelItem(i);
        item->setHidden(!part.isEmpty() && !item->text(0).contains(part, Qt::CaseInsensitive));
    }
}

// Rebuilds the watch list from the comma-separated names, reading recorded ticks and not the live
// engine, so the values agree with the tick on show. When following the conversation that is the
// last recorded tick, and t is -1 while there is none.
void CDebug::UpdateWatch() {
    const MindHistory& history = owner->History();
    const QStringList names = watchNames->text().split(QLatin1Char(','), Qt::SkipEmptyParts);
    const int size = history.Size();
    const int t = shown >= 0 ? shown : size - 1;
    const kova::trace::Catalogue& names0 = history.Names();
    // A feature's text at tick i, "" when the name is none.
    const auto read = [&](const std::string& name, int i) -> QString {
        if (i < 0 || i >= size) return QString();
        const kova::trace::Tick& tick = history.At(i);
        // The first match wins, in the order space, space:state, estimator, index. A bare space
        // name gives its strongest state with the belief, and "space:state" gives the belief of
        // that one state.
        for (size_t s = 0; s < names0.spaces.size(); ++s) {
            const kova::trace::SpaceNames& space = names0.spaces[s];
            if (name == space.name) {
                // The comparison is strict, so a tie goes to the earlier state: beliefs 0.4, 0.4,
                // 0.2 report the first. The space must have at least one state.
                size_t best = 0;
                for (size_t k = 1; k < space.states.size(); ++k)
                    if (tick.beliefs[s][k] > tick.beliefs[s][best]) best = k;
                return QString::asprintf("%s %5.3f", space.states[best].c_str(), tick.beliefs[s][best]);
            }
            for (size_t k = 0; k < space.states.size(); ++k)
                if (name == space.name + ":" + space.states[k]) return QString::asprintf("%5.3f", tick.beliefs[s][k]);
        }
        for (size_t e = 0; e < names0.estimators.size(); ++e)
            if (name == names0.estimators[e]) return QString::asprintf("%5.3f", tick.estimators[e]);
        for (size_t x = 0; x < names0.indices.size(); ++x)
            if (name == names0.indices[x]) return FromEngine(tick.indices[x]);
        return QString();
    };
    watchList->clear();
    for (const QString& raw : names) {
        const std::string name = raw.trimmed().toStdString();
        auto* row = new QTreeWidgetItem(watchList, {raw.trimmed()});
        // Before the first tick there is nothing to look a name up in, so the row stays without a
        // value and is not reported as unknown.
        if (size == 0) continue;
        const QString now = read(name, t);
        // Null, not empty, marks an unknown name: an index whose recorded text is empty comes back
        // as an empty but non-null string and still counts as known.
        bool known = !now.isNull();
        if (!known) {
            row->setText(1, QStringLiteral("(no such feature)"));
            continue;
        }
        row->setText(1, now);
        // A change since the tick before stands out.
        if (t > 0 && read(name, t - 1) != now) {
            // The printed texts are compared, so a change too small to print is not marked: 0.5001
            // and 0.5004 both read 0.500. For a space, a new strongest state counts as a change as
            // well.
            QFont bold = row->font(1);
            bold.setBold(true);
            for (int c = 0; c < 2; ++c) {
                row->setBackground(c, QColor(QStringLiteral("#fff3b0")));
                row->setFont(c, bold);
            }
            row->setToolTip(1, QStringLiteral("was ") + read(name, t - 1));
        }
    }
}

// Asks why the chosen generator did not fire and shows the answer. It needs a live engine, a
// chosen entry and the view following the conversation; otherwise it writes the reason into the
// answer box.
void CDebug::ShowWhyNot() {
    KovaEngine* engine = owner->Engine();
    const int g = whyNotGenerator->currentIndex();
    if (!engine || g < 0) {
        whyNotView->setPlainText(QStringLiteral("No engine to ask."));
        return;
    }
    if (shown >= 0) {
        // The answer reads the live mind, which is that of the last tick.
        whyNotView->setPlainText(QStringLiteral("Why not asks the mind as it is now: move the slider to the end."));
        return;
    }
    const ExplainInterface explain(*engine);
    const int size = owner->History().Size();
    whyNotView->setPlainText(QStringLiteral("Tick %1: why not %2?\n").arg(size).arg(whyNotGenerator->currentText()) +
                             FromEngine(kova::explain::WhyNotGenerator(*data, explain, g)));
}

// Puts a tick on show, or goes back to following. The last index and those out of range become -1:
// with 10 ticks, 0 to 8 are kept and 9 is turned into -1, so the view moves on when the next tick
// comes.
void CDebug::ShowTick(int index) {
    const MindHistory& history = owner->History();
    shown = index >= 0 && index < history.Size() - 1 ? index : -1;
    // The slider is moved when the call did not come from it. Its signals are blocked because
    // valueChanged would call ShowTick a second time.
    if (historySlider->value() != (shown < 0 ? std::max(0, history.Size() - 1) : shown)) {
        const QSignalBlocker quiet(historySlider);
        historySlider->setValue(shown < 0 ? std::max(0, history.Size() - 1) : shown);
    }
    if (shown < 0)
        Refresh();
    else
        ShowSnapshot(history.At(shown));
}

// Brings the history panel up to date with the recorded ticks and the value of shown. It reads
// shown but does not change it, so looking back survives new ticks.
void CDebug::UpdateHistory() {
    const MindHistory& history = owner->History();
    const int size = history.Size();
    {
        // Moving the slider would otherwise run ShowTick, then Refresh, and come back here. While
        // following, growth from 10 to 11 ticks moves the value from 9 to 10; while looking back
        // at index 4 it stays 4.
        const QSignalBlocker quiet(historySlider);
        historySlider->setRange(0, std::max(0, size - 1));
        historySlider->setValue(shown < 0 ? std::max(0, size - 1) : shown);
    }
    // The names are filled in once, when the first tick has been recorded. Signals are blocked
    // since DrawTimeline follows below anyway. If the preferred space is not found, findText gives
    // -1 and max turns that into the first entry.
    if (timelineSpace->count() == 0 && size > 0) {
        const QSignalBlocker quiet(timelineSpace);
        for (const kova::trace::SpaceNames& space : history.Names().spaces)
            timelineSpace->addItem(FromEngine(space.name));
        // A space that tells the story of a break-up from its first lines.
        timelineSpace->setCurrentIndex(std::max(0, timelineSpace->findText(QStringLiteral("player-dumps"))));
    }
    if (size == 0)
        historyLabel->setText(QStringLiteral("no tick yet"));
    else if (shown < 0)
        historyLabel->setText(QStringLiteral("tick %1 (now)").arg(history.At(size - 1).tick));
    else
        historyLabel->setText(QStringLiteral("tick %1 of %2").arg(history.At(shown).tick).arg(size));
    DrawTimeline();
    ShowWhy();
    UpdateWatch();
}

// Writes a recorded tick over the values in the existing rows; only the names come from the live
// data. Each loop is bounded by both the rows and the record, because BuildViews may have stopped
// early and left fewer rows than the tick has values.
void CDebug::ShowSnapshot(const kova::trace::Tick& tick) {
    for (int i = 0; i < estimatorsList->topLevelItemCount() && i < static_cast<int>(tick.estimators.size()); ++i)
        estimatorsList->topLevelItem(i)->setText(1,
                                                 QString::asprintf("%5.3f", tick.estimators[static_cast<size_t>(i)]));
    for (size_t i = 0; i < stateItems.size() && i < tick.beliefs.size(); ++i)
        for (size_t k = 0; k < stateItems[i].size() && k < tick.beliefs[i].size(); ++k)
            stateItems[i][k]->setText(
                0, QString::asprintf("%s : %5.3f", data->StateName(static_cast<int>(i), static_cast<int>(k)),
                                     tick.beliefs[i][k]));
    for (int i = 0; i < indicesList->topLevelItemCount() && i < static_cast<int>(tick.indices.size()); ++i)
        indicesList->topLevelItem(i)->setText(1, FromEngine(tick.indices[static_cast<size_t>(i)]));
    // Calling Refresh here would loop, since it comes back to ShowSnapshot while an earlier tick
    // is on show.
    UpdateHistory();
}

// Draws the chosen space's beliefs over time as stacked bands, with marks for the lines spoken.
// The chart is built anew on each call and then swapped in; without a space or a tick it stays
// empty, which also clears the old picture and legend.
void CDebug::DrawTimeline() {
    const MindHistory& history = owner->History();
    const int s = timelineSpace->currentIndex();
    auto* chart = new QChart;
    chart->legend()->hide();
    QString legend;
    timelineTips.clear();
    chart->setMargins(QMargins(2, 2, 2, 2));
    const int size = history.Size();
    if (s >= 0 && size > 0) {
        const kova::trace::SpaceNames& space = history.Names().spaces[static_cast<size_t>(s)];
        chart->setTitle(FromEngine(space.name));
        auto* x = new QValueAxis;
        // Half a tick of room on both sides fits the steps below: ticks 1 to 10 give an axis from
        // 0.5 to 10.5.
        x->setRange(history.At(0).tick - 0.5, history.At(size - 1).tick + 0.5);
        x->setLabelFormat(QStringLiteral("%d"));
        x->setTitleText(QStringLiteral("tick"));
        auto* y = new QValueAxis;
        // The axis reaches past 0 and 1 to leave room for the marks at 1.06 and -0.06. Three ticks
        // put the labels at its ends and at 0.5.
        y->setRange(-0.12, 1.12);
        y->setTickCount(3);
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        // The running total per tick on which the next band rests. Beliefs 0.5, 0.3 and 0.2 at one
        // tick give bands from 0 to 0.5, 0.5 to 0.8 and 0.8 to 1.
        std::vector<double> below(static_cast<size_t>(size), 0.0);
        for (size_t k = 0; k < space.states.size(); ++k) {
            // The area does not own its bounds; the chart does.
            auto* lower = new QLineSeries(chart);
            auto* upper = new QLineSeries(chart);
            bool held = false;
            std::vector<double> above(below);
            for (int t = 0; t < size; ++t) {
                const double v = history.At(t).beliefs[static_cast<size_t>(s)][k];
                held = held || v > 0.0;
                // The cap keeps rounding in the sum from pushing a band above 1.
                above[static_cast<size_t>(t)] = std::min(1.0, below[static_cast<size_t>(t)] + v);
                // Two points per tick make a flat step: tick 3 runs from 2.5 to 3.5, where tick 4
                // begins.
                const double tick = history.At(t).tick;
                // Steps: each tick's beliefs hold for the whole tick.
                upper->append(tick - 0.5, above[static_cast<size_t>(t)]);
                upper->append(tick + 0.5, above[static_cast<size_t>(t)]);
                lower->append(tick - 0.5, below[static_cast<size_t>(t)]);
                lower->append(tick + 0.5, below[static_cast<size_t>(t)]);
            }
            below = above;
            // A state that stayed at zero throughout gets no band and no legend entry. Its two
            // lines are deleted here, or they would stay with the chart unused.
            if (!held) {
                delete lower;
                delete upper;
                continue;
            }
            auto* area = new QAreaSeries(upper, lower);
            area->setName(FromEngine(space.states[k]));
            // The colour follows the state's number, so skipping an empty state does not shift the
            // others. With 12 colours, state 12 has the same one as state 0.
            const char* colour = kColours[k % (sizeof kColours / sizeof kColours[0])];
            area->setColor(QColor(QString::fromLatin1(colour)));
            // The label shows rich text, so the name is escaped. The non-breaking space holds the
            // square to its name, while the plain space lets the line wrap between entries.
            legend += QStringLiteral("<span style=\"color:%1\">&#9632;</span>&nbsp;%2 &nbsp; ")
                          .arg(QString::fromLatin1(colour), area->name().toHtmlEscaped());
            area->setBorderColor(area->color());
            // The series has to be in the chart before an axis can be attached to it; the chart
            // also takes ownership here.
            chart->addSeries(area);
            area->attachAxis(x);
            area->attachAxis(y);
        }
        // The conversation on the time axis: the player's lines above, the
        // character's below.
        auto* player = new QScatterSeries;
        player->setName(QStringLiteral("player's lines"));
        player->setMarkerSize(7);
        player->setColor(QColor(QStringLiteral("#2a5783")));
        auto* reply = new QScatterSeries;
        reply->setName(QStringLiteral("his replies"));
        reply->setMarkerSize(7);
        reply->setColor(QColor(QStringLiteral("#c05a00")));
        // A tick with no text from a speaker gets no mark for that speaker. The tip is stored
        // under the same speaker and tick number that TimelineTip looks up when the mark is
        // hovered.
        for (int t = 0; t < size; ++t) {
            const kova::trace::Tick& tick = history.At(t);
            if (!tick.player.empty()) {
                player->append(tick.tick, 1.06);
                timelineTips[{true, tick.tick}] =
                    QStringLiteral("tick %1, player: ").arg(tick.tick) + FromEngine(tick.player);
            }
            if (!tick.reply.empty()) {
                reply->append(tick.tick, -0.06);
                timelineTips[{false, tick.tick}] =
                    QStringLiteral("tick %1, Orvel: ").arg(tick.tick) + FromEngine(tick.reply);
            }
        }
        legend += QStringLiteral(
            "<span style=\"color:#2a5783\">&#9679;</span>&nbsp;player's lines &nbsp; "
            "<span style=\"color:#c05a00\">&#9679;</span>&nbsp;his replies (point at one to read it)");
        for (QScatterSeries* marks : {player, reply}) {
            chart->addSeries(marks);
            marks->attachAxis(x);
            marks->attachAxis(y);
            // Copied into the lambda as a value, because the handler runs long after this loop has
            // ended.
            const bool players = marks == player;
            // The mark's x comes back as a floating-point number; adding 0.5 before the cast
            // rounds it, so 6.9999 still finds tick 7. The connection ends when the chart and its
            // series are deleted.
            connect(marks, &QScatterSeries::hovered, this, [this, players](const QPointF& point, bool over) {
                if (over)
                    QToolTip::showText(QCursor::pos(), TimelineTip(players, static_cast<int>(point.x() + 0.5)));
                else
                    QToolTip::hideText();
            });
        }
        // The black line marks the tick on show while looking back; when following there is none.
        if (shown >= 0) {
            auto* cursor = new QLineSeries;
            cursor->setName(QStringLiteral("tick shown"));
            cursor->setColor(Qt::black);
            cursor->append(history.At(shown).tick, -0.12);
            cursor->append(history.At(shown).tick, 1.12);
            chart->addSeries(cursor);
            cursor->attachAxis(x);
            cursor->attachAxis(y);
        }
    }
    // setChart hands the previous chart back to the caller, so it is deleted here, after the view
    // has let go of it. Its series and axes go with it.
    QChart* old = timelineChart->chart();
    timelineChart->setChart(chart);
    delete old;
    timelineLegend->setText(legend);
}

// Explains the tick on show, even one without a reply. When following, it walks back from the end
// to the latest tick with a reply, so the explanation stays up through ticks in which nothing is
// said; t reaches -1 if there is none.
void CDebug::ShowWhy() {
    const MindHistory& history = owner->History();
    int t = shown;
    if (t < 0) {
        // Following the conversation: the last reply.
        for (t = history.Size() - 1; t >= 0 && history.At(t).reply.empty(); --t) {
        }
    }
    if (t < 0) {
        whyView->setPlainText(QStringLiteral("He has not replied yet."));
        return;
    }
    const kova::trace::Tick& tick = history.At(t);
    QString text = QStringLiteral("Tick %1").arg(tick.tick);
    if (!tick.player.empty()) text += QStringLiteral("\nplayer: ") + FromEngine(tick.player);
    text +=
        tick.reply.empty() ? QStringLiteral("\nhe says nothing") : QStringLiteral("\nOrvel: ") + FromEngine(tick.reply);
    text += QStringLiteral("\n\n") + FromEngine(history.WhyAt(t));
    // Setting the same text again would lose the reader's scroll position and selection, and this
    // runs on each history update.
    if (whyView->toPlainText() != text) whyView->setPlainText(text);
}

// The inspection API throws for a number its engine does not hold; an engine
// still missing a catalogue shows what it has instead of ending the program.
void CDebug::BuildViews() {
    // Stays null without an engine; the rows are then built with their names but no source places.
    const ExplainInterface* sources = nullptr;
    std::unique_ptr<ExplainInterface> explain;
    if (KovaEngine* engine = owner->Engine()) {
        explain = std::make_unique<ExplainInterface>(*engine);
        sources = explain.get();
    }
    // Each catalogue has its own try block: a number the engine does not hold ends that list, the
    // rows already added remain, and the next list is still built.
    try {
        for (int i = 0; i < data->EstimatorCount(); ++i) {
            auto* row = new QTreeWidgetItem(estimatorsList, {FromEngine(data->EstimatorName(i))});
            if (sources) row->setText(2, FromEngine(sources->EstimatorSource(i)));
        }
    } catch (const std::out_of_range&) {
    }

    const int spaces = data->SpaceCount();
    // Sized before the loop, so spaces that are not reached have an empty list, which Refresh and
    // ShowSnapshot pass over.
    stateItems.assign(static_cast<size_t>(spaces), {});
    try {
        for (int i = 0; i < spaces; ++i) {
            const int states = data->StateCount(i);
            auto* space = new QTreeWidgetItem(spacesTree, {FromEngine(data->SpaceName(i))});
            space->setExpanded(true);
            if (sources) {
                space->setData(0, Qt::UserRole, FromEngine(sources->SpaceSource(i)));
                space->setToolTip(0, FromEngine(sources->SpaceSource(i)));
            }
            stateItems[i].assign(static_cast<size_t>(states), nullptr);
            for (int k = 0; k < states; ++k) {
                // The tree owns the item; the pointer is kept so that later updates can write to
                // the row without searching for it.
                stateItems[i][k] = new QTreeWidgetItem(space, {FromEngine(data->StateName(i, k))});
                if (sources) {
                    stateItems[i][k]->setData(0, Qt::UserRole, FromEngine(sources->StateSource(i, k)));
                    stateItems[i][k]->setToolTip(0, FromEngine(sources->StateSource(i, k)));
                }
            }
        }
    } catch (const std::out_of_range&) {
    }

    try {
        // An item made with a tree as its parent adds itself to the end, so the pointer need not
        // be kept.
        for (int i = 0; i < data->IndexCount(); ++i) new QTreeWidgetItem(indicesList, {FromEngine(data->IndexName(i))});
    } catch (const std::out_of_range&) {
    }
    // Labels go in from number 0 upwards, so the combo box index is the generator number that
    // ShowWhyNot passes on.
    if (KovaEngine* engine = owner->Engine()) {
        const ExplainInterface explain(*engine);
        for (int g = 0; g < explain.GeneratorCount(); ++g)
            whyNotGenerator->addItem(FromEngine(explain.GeneratorLabel(g)));
    }
    // The rows hold just names up to here; this writes the first values.
    Refresh();
}

// Points the window at another engine's data and rebuilds the rows. BuildViews takes names from
// the data but source places and generators from the owner's engine, so the owner must already
// return the engine that belongs to this data.
void CDebug::Rebind(DataInterface* inspected) {
    data = inspected;
    estimatorsList->clear();
    spacesTree->clear();
    indicesList->clear();
    // Clearing the tree has deleted the items these pointers led to, so they must go before
    // Refresh can use them.
    stateItems.clear();
    whyNotGenerator->clear();
    // Reset before BuildViews, whose closing Refresh would otherwise put an earlier tick back on
    // show.
    shown = -1;
    BuildViews();
    // The new rows start out visible, so the filter text still in the box is applied again.
    FilterEstimators();
}

// Writes the live values into the rows, using row positions as engine numbers. Live values come
// first even when looking back; ShowSnapshot then covers them with the recorded ones, while the
// status line keeps the latest processing time.
void CDebug::Refresh() {
    for (int i = 0; i < estimatorsList->topLevelItemCount(); ++i)
        estimatorsList->topLevelItem(i)->setText(1, QString::asprintf("%5.3f", data->EstimatorValue(i)));
    for (size_t i = 0; i < stateItems.size(); ++i)
        for (size_t k = 0; k < stateItems[i].size(); ++k) {
            const int s = static_cast<int>(i), state = static_cast<int>(k);
            stateItems[i][k]->setText(
                0, QString::asprintf("%s : %5.3f", data->StateName(s, state), data->StateBelief(s, state)));
        }
    for (int i = 0; i < indicesList->topLevelItemCount(); ++i)
        indicesList->topLevelItem(i)->setText(1, FromEngine(data->IndexNode(i)));
    const Timer* iteration = data->GetIterationTimer();
    // Without an iteration timer the time is shown as zero.
    statusText = QString::asprintf("Processing: %7.5f sec", iteration ? iteration->Seconds() : 0.0);
    statusLine->setText(statusText);
    // The size is checked as well, because the history may hold fewer ticks than when shown was
    // set.
    if (shown >= 0 && shown < owner->History().Size())
        ShowSnapshot(owner->History().At(shown));  // looking back: the past stays on show
    else
        UpdateHistory();
}
