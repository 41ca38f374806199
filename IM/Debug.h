// The Debug Information window: every estimator, index and state belief of
// the running engine, refreshed after each iteration.
#ifndef IM_DEBUG_H
#define IM_DEBUG_H

#include <map>
#include <utility>
#include <vector>

#include <QString>
#include <QTimer>

#include "BitmapDialog.h"

class CIMDialog;
class QChartView;
class QCheckBox;
class QComboBox;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QPushButton;
class QPlainTextEdit;
class QSlider;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
namespace kova {
class DataInterface;
}  // namespace kova
namespace kova::trace {
struct Tick;
}

class CDebug : public CBitmapDialog {
public:
    CDebug(kova::DataInterface* data, CIMDialog* owner, QWidget* parent);

    // Fills the three views once; names and the tree's shape never change.
    void BuildViews();
    // Rewrites every value, belief and node name, and the processing time.
    void Refresh();
    // The chat goes on with another engine (a reload): the views are built
    // again from it, whose names and counts may differ.
    void Rebind(kova::DataInterface* inspected);

    // The history of the conversation: the slider picks the tick the three
    // views show (its last position follows the conversation); the timeline
    // charts one space's beliefs with the lines of the conversation; "Why?"
    // explains the reply of the tick shown, or the last reply.
    void ShowTick(int index);  // index into the owner's history; -1: follow
    int ShownTick() const { return shown; }
    QSlider* HistorySlider() const { return historySlider; }
    QLabel* HistoryLabel() const { return historyLabel; }
    QComboBox* TimelineSpace() const { return timelineSpace; }
    QChartView* TimelineChart() const { return timelineChart; }
    QPlainTextEdit* WhyView() const { return whyView; }
    QTabWidget* HistoryTabs() const { return historyTabs; }
    QLabel* TimelineLegend() const { return timelineLegend; }
    // The tooltip of a mark on the timeline: the line of that tick.
    QString TimelineTip(bool player, int tick) const;

    // "Why not?" on the Why? page: why a generator did not fire at the tick
    // now, as sundertalk-replay --why-not tells it.
    QComboBox* WhyNotGenerator() const { return whyNotGenerator; }
    QPushButton* WhyNotButton() const { return whyNotButton; }
    QPlainTextEdit* WhyNotView() const { return whyNotView; }

    // The watch list, pinned under the history: the features named (spaces,
    // space:state, estimators, indices) at the tick shown, a change since the
    // tick before highlighted. A double click on an estimator pins it.
    QLineEdit* WatchNames() const { return watchNames; }
    QTreeWidget* WatchList() const { return watchList; }
    // Opens a content item's row, "file:line" as the inspection API gives it,
    // in $VISUAL (else $EDITOR) at that line, or, with neither or without the
    // files, shows the row on the status line. Returns what it did. A click
    // on an estimator's source, or a double click on a space or a state,
    // opens its row.
    QString OpenSource(const QString& place);

    // Filters the estimators by a part of their names.
    QLineEdit* EstimatorFilter() const { return estimatorFilter; }

    // "Reload content": compiles the content folder again, plays the
    // conversation so far on it (same seed, same lines) and shows that
    // conversation and what changed against the one in the window, replies
    // first; a folder that does not compile shows its errors with file and
    // line, and nothing else changes. Once it compiles, the chat goes on with
    // the new content. "Watch files" reloads on every change.
    void SetContentFolder(const QString& folder);
    const QString& ContentFolder() const { return contentFolder; }
    void ReloadContent();
    void WatchContent(bool on);
    QPushButton* ReloadButton() const { return reloadButton; }
    QCheckBox* WatchBox() const { return watchBox; }
    QPlainTextEdit* ReloadView() const { return reloadView; }

    QTreeWidget* EstimatorsList() const { return estimatorsList; }
    QTreeWidget* SpacesTree() const { return spacesTree; }
    QTreeWidget* IndicesList() const { return indicesList; }
    const QString& StatusText() const { return statusText; }

private:
    QTreeWidget* estimatorsList;
    kova::DataInterface* data;
    CIMDialog* owner;
    std::vector<std::vector<QTreeWidgetItem*>> stateItems;
    QTreeWidget* spacesTree;
    QString statusText;
    QTreeWidget* indicesList;
    QLabel* statusLine;

    void BuildHistoryViews();
    void UpdateHistory();
    void ShowSnapshot(const kova::trace::Tick& tick);
    void DrawTimeline();
    void ShowWhy();
    void ShowWhyNot();
    void UpdateWatch();
    void FilterEstimators();

    int shown = -1;
    QSlider* historySlider = nullptr;
    QLabel* historyLabel = nullptr;
    QTabWidget* historyTabs = nullptr;
    QComboBox* timelineSpace = nullptr;
    QChartView* timelineChart = nullptr;
    QPlainTextEdit* whyView = nullptr;
    QLabel* timelineLegend = nullptr;
    std::map<std::pair<bool, int>, QString> timelineTips;
    QComboBox* whyNotGenerator = nullptr;
    QPushButton* whyNotButton = nullptr;
    QPlainTextEdit* whyNotView = nullptr;
    QLineEdit* watchNames = nullptr;
    QTreeWidget* watchList = nullptr;
    QLineEdit* estimatorFilter = nullptr;

    void BuildReloadView();
    QString contentFolder;
    QWidget* reloadPage = nullptr;
    QPushButton* reloadButton = nullptr;
    QCheckBox* watchBox = nullptr;
    QLabel* folderLabel = nullptr;
    QPlainTextEdit* reloadView = nullptr;
    QFileSystemWatcher* watcher = nullptr;  // owned by the window, as Qt children are
    QTimer reloadSoon;                      // an editor may write a file in more than one step
};

#endif
