/*
 * Builds the set-up page, whose text boxes and visible lists fill the gaps in a sentence painted
 * on the page picture. The constructor creates the controls with the default names, OnInitDialog()
 * puts the page together and picks the default list entries, and accept() copies the answers into
 * the members behind the getters. Until then, and after Cancel, the getters give the earlier
 * values.
 */
#include "Settings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "DialogUnits.h"
#include "Resources.h"
#include "SetupLayout.h"

namespace {

QRect At(const im::setup::Spot& spot) { return im::DialogRect(spot.left, spot.top, spot.width, spot.height); }

QComboBox* DropDown(QWidget* parent, int id, QStringList items) {
    auto* list = new QComboBox(parent);
    // The object name is the control's number in decimal, such as "1011", by which findChild() can
    // reach it.
    list->setObjectName(QString::number(id));
    list->addItems(items);
    return list;
}

}  // namespace

CSettings::CSettings(QWidget* parent) : CBitmapDialog(im::kSettingsDialog, parent) {
    using namespace im::setup;
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(im::DialogSize(275, 157));

    myNameBox = new QLineEdit(myName, this);
    myNameBox->setObjectName(QString::number(kMyNameBox));
    myNameBox->setGeometry(At(kMyName));
    partnerNameBox = new QLineEdit(partnerName, this);
    partnerNameBox->setObjectName(QString::number(kPartnerNameBox));
    partnerNameBox->setGeometry(At(kPartnerName));

    mySexList = DropDown(this, kMySexList, {QStringLiteral("man"), QStringLiteral("woman")});
    mySexList->setGeometry(At(kMySex));
    partnerRoleList = DropDown(this, kPartnerRoleList, {QStringLiteral("boyfriend"), QStringLiteral("girlfriend")});
    partnerRoleList->setGeometry(At(kPartnerRole));
    // Two descriptions of the relationship that the sentence no longer uses:
    // kept, hidden, and read by nobody.
    descriptionList = DropDown(this, kDescriptionList, {QStringLiteral("a boring dolt")});
    descriptionList->hide();
    feelingList = DropDown(this, kFeelingList, {QStringLiteral("boredom and despair.")});
    feelingList->hide();

    playButton = new QPushButton(QStringLiteral("Play!"), this);
    playButton->setObjectName(QStringLiteral("play"));
    playButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    // Push buttons in a dialog are auto-default, so a focused Cancel would otherwise take over
    // Enter from "Play!".
    cancelButton->setAutoDefault(false);
    // Tab follows the sentence: "My name is [name] and I am a [list]. My [list]
    // is called [name]."
    setTabOrder(myNameBox, mySexList);
    setTabOrder(mySexList, partnerRoleList);
    setTabOrder(partnerRoleList, partnerNameBox);
    setTabOrder(partnerNameBox, playButton);
    connect(playButton, &QPushButton::clicked, this, &CSettings::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void CSettings::OnInitDialog() {
    PlaceAsPage(im::kSetupPicture, playButton, cancelButton, 154);
    // Looked up by text, so reordering the items is harmless; a reworded item must be changed here
    // too, since findText() would return -1 and leave nothing selected.
    mySexList->setCurrentIndex(mySexList->findText(QStringLiteral("woman")));
    partnerRoleList->setCurrentIndex(partnerRoleList->findText(QStringLiteral("boyfriend")));
    descriptionList->setCurrentIndex(0);
    descriptionList->setEnabled(false);
    feelingList->setCurrentIndex(0);
    feelingList->setEnabled(false);
    show();
    repaint();
}

void CSettings::accept() {
    // Copied before the base class ends the dialog, so whoever reacts to acceptance finds the new
    // values. Text is taken as typed: an emptied box gives an empty name.
    myName = myNameBox->text();
    partnerName = partnerNameBox->text();
    partnerRole = partnerRoleList->currentText();
    CBitmapDialog::accept();
}
