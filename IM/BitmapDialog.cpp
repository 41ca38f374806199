/*
 * Paints a background picture behind the dialog's widgets and runs the dialog modally after a
 * one-time initialisation. DoModal, InitDialog and done share two flags: one keeps OnInitDialog
 * from running twice, the other tells DoModal that the dialog was ended while it was still being
 * initialised.
 */
#include "BitmapDialog.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "Pictures.h"
#include "Resources.h"

CBitmapDialog::CBitmapDialog(int id, QWidget* parent) : QDialog(parent), resourceId(id) {}

void CBitmapDialog::SetBackground(int pictureId) {
    bitmap = im::Picture(pictureId);
    update();
}

void CBitmapDialog::SetDrawMode(int mode) {
    if (mode != kTile && mode != kCentre && mode != kStretch) return;
    drawMode = mode;
    update();
}

void CBitmapDialog::InitDialog() {
    if (initialised) return;
    // Set before the call, so an OnInitDialog that comes back here returns at once.
    initialised = true;
    OnInitDialog();
}

int CBitmapDialog::DoModal() {
    // Cleared before InitDialog, so a done() made inside OnInitDialog is noticed below; exec()
    // would otherwise show a dialog that has already ended.
    ended = false;
    InitDialog();
    if (ended) return result();
    return exec();
}

void CBitmapDialog::done(int r) {
    ended = true;
    QDialog::done(r);
}

void CBitmapDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (bitmap.isNull()) return;
    QPainter painter(this);
    const int w = bitmap.width();
    const int h = bitmap.height();
    const QRect client = rect();
    switch (drawMode) {
        case kTile:
            for (int y = 0; y < client.height(); y += h)
                for (int x = 0; x < client.width(); x += w) painter.drawPixmap(x, y, bitmap);
            break;
        case kCentre:
            // A picture larger than the window is pinned to the top left: in a 480 wide window, a
            // 200 wide one starts at 140, a 600 wide one at 0.
            painter.drawPixmap(w < client.width() ? (client.width() - w) / 2 : 0,
                               h < client.height() ? (client.height() - h) / 2 : 0, bitmap);
            break;
        case kStretch:
            painter.drawPixmap(client, bitmap);
            break;
    }
}

void CBitmapDialog::PlaceAsPage(int pictureId, QPushButton* right, QPushButton* left, int leftX) {
    SetBackground(pictureId);
    setFixedSize(im::kPageWidth, im::kPageHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    constexpr int kButtonWidth = 150, kButtonHeight = 30, kButtonRow = 280, kRightX = 322;
    right->setGeometry(kRightX, kButtonRow, kButtonWidth, kButtonHeight);
    left->setGeometry(leftX, kButtonRow, kButtonWidth, kButtonHeight);
}
