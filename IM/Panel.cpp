/*
 * A frameless picture page whose dialog result tells the caller how it ended: Next accepts, Cancel
 * rejects. The constructor builds and wires both buttons; OnInitDialog then places them with the
 * picture and takes Cancel off the screen.
 */
#include "Panel.h"

#include <QPushButton>

#include "DialogUnits.h"
#include "Resources.h"

CPanel::CPanel(int picture, QWidget* parent) : CBitmapDialog(im::kPanelDialog, parent), pictureId(picture) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(im::DialogSize(300, 180));
    nextButton = new QPushButton(QStringLiteral("Next >>"), this);
    nextButton->setObjectName(QStringLiteral("next"));
    nextButton->setDefault(true);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    cancelButton->setAutoDefault(false);
    connect(nextButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Escape still cancels; only the button is gone.
void CPanel::OnInitDialog() {
    PlaceAsPage(pictureId, nextButton, cancelButton, 154);
    cancelButton->hide();
    cancelButton->setEnabled(false);
    // With the focus here, Space as well as Enter moves on.
    nextButton->setFocus();
}
