#include "Debug.h"

#include <stdexcept>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <kova/DataInterface.h>
#include <kova/Timer.h>

#include "DialogUnits.h"
#include "IMDialog.h"
#include "Resources.h"

namespace {

QString FromEngine(const char* text) { return QString::fromLatin1(text); }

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

CDebug::CDebug(DataInterface* inspected, CIMDialog* chat, QWidget* parent)
    : CBitmapDialog(im::kDebugDialog, parent), data(inspected), owner(chat) {
    using im::DialogRect;
    setWindowTitle(QStringLiteral("Debug Information"));
    setFixedSize(im::DialogSize(387, 399));

    Label(this, "Estimators", DialogRect(7, 7, 174, 9));
    estimatorsList = ReportList(this, "estimators", DialogRect(7, 18, 173, 246), "Value", 180, 50);
    Label(this, "Indices", DialogRect(7, 269, 174, 9));
    indicesList = ReportList(this, "indices", DialogRect(7, 280, 173, 85), "Node", 130, 100);
    Label(this, "Conversation Spaces", DialogRect(186, 6, 174, 8));
    spacesTree = new QTreeWidget(this);
    spacesTree->setObjectName(QStringLiteral("spaces"));
    spacesTree->setGeometry(DialogRect(184, 18, 196, 347));
    spacesTree->setHeaderHidden(true);
    spacesTree->setUniformRowHeights(true);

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

    SetBackground(im::kGradientPicture);
    SetDrawMode(kStretch);
}

// The inspection API throws for a number its engine does not hold; an engine
// still missing a catalogue shows what it has instead of ending the program.
void CDebug::BuildViews() {
    try {
        for (int i = 0; i < data->EstimatorCount(); ++i)
            new QTreeWidgetItem(estimatorsList, {FromEngine(data->EstimatorName(i))});
    } catch (const std::out_of_range&) {
    }

    const int spaces = data->SpaceCount();
    stateItems.assign(static_cast<size_t>(spaces), {});
    try {
        for (int i = 0; i < spaces; ++i) {
            const int states = data->StateCount(i);
            auto* space = new QTreeWidgetItem(spacesTree, {FromEngine(data->SpaceName(i))});
            space->setExpanded(true);
            stateItems[i].assign(static_cast<size_t>(states), nullptr);
            for (int k = 0; k < states; ++k)
                stateItems[i][k] = new QTreeWidgetItem(space, {FromEngine(data->StateName(i, k))});
        }
    } catch (const std::out_of_range&) {
    }

    try {
        for (int i = 0; i < data->IndexCount(); ++i)
            new QTreeWidgetItem(indicesList, {FromEngine(data->IndexName(i))});
    } catch (const std::out_of_range&) {
    }
    Refresh();
}

void CDebug::Refresh() {
    for (int i = 0; i < estimatorsList->topLevelItemCount(); ++i)
        estimatorsList->topLevelItem(i)->setText(1, QString::asprintf("%5.3f", data->EstimatorValue(i)));
    for (size_t i = 0; i < stateItems.size(); ++i)
        for (size_t k = 0; k < stateItems[i].size(); ++k) {
            const int s = static_cast<int>(i), state = static_cast<int>(k);
            stateItems[i][k]->setText(0, QString::asprintf("%s : %5.3f", data->StateName(s, state),
                                                           data->StateBelief(s, state)));
        }
    for (int i = 0; i < indicesList->topLevelItemCount(); ++i)
        indicesList->topLevelItem(i)->setText(1, FromEngine(data->IndexNode(i)));
    const Timer* iteration = data->GetIterationTimer();
    statusText = QString::asprintf("Processing: %7.5f sec", iteration ? iteration->Seconds() : 0.0);
    statusLine->setText(statusText);
}
