// The Debug Information window: every estimator, index and state belief of
// the running engine, refreshed after each iteration.
#ifndef IM_DEBUG_H
#define IM_DEBUG_H

#include <vector>

#include <QString>

#include "BitmapDialog.h"

class CIMDialog;
class DataInterface;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class CDebug : public CBitmapDialog {
public:
    CDebug(DataInterface* data, CIMDialog* owner, QWidget* parent);

    // Fills the three views once; names and the tree's shape never change.
    void BuildViews();
    // Rewrites every value, belief and node name, and the processing time.
    void Refresh();

    QTreeWidget* EstimatorsList() const { return estimatorsList; }
    QTreeWidget* SpacesTree() const { return spacesTree; }
    QTreeWidget* IndicesList() const { return indicesList; }
    const QString& StatusText() const { return statusText; }

private:
    QTreeWidget* estimatorsList;
    DataInterface* data;
    CIMDialog* owner;
    std::vector<std::vector<QTreeWidgetItem*>> stateItems;
    QTreeWidget* spacesTree;
    QString statusText;
    QTreeWidget* indicesList;
    QLabel* statusLine;
};

#endif
