// The base of every window of the program: a dialog with a background picture
// drawn tiled, centred or stretched.
#ifndef IM_BITMAPDIALOG_H
#define IM_BITMAPDIALOG_H

#include <QDialog>
#include <QPixmap>

class QPushButton;

class CBitmapDialog : public QDialog {
public:
    enum DrawMode { kTile = 0, kCentre = 1, kStretch = 2 };

    CBitmapDialog(int resourceId, QWidget* parent);

    int ResourceId() const { return resourceId; }

    // Loads one of the program's pictures (Resources.h); an unknown number
    // leaves the background empty.
    void SetBackground(int pictureId);
    const QPixmap& Background() const { return bitmap; }
    // Accepts only kTile, kCentre and kStretch; other values are ignored.
    void SetDrawMode(int mode);
    int GetDrawMode() const { return drawMode; }

    // Runs OnInitDialog the first time only.
    void InitDialog();
    bool IsInitialised() const { return initialised; }
    // Initialises, then runs the modal loop unless initialisation already
    // ended the dialog. Returns the dialog's result.
    int DoModal();
    bool HasEnded() const { return ended; }

    void done(int result) override;

protected:
    virtual void OnInitDialog() {}
    void paintEvent(QPaintEvent* event) override;

    // The full-picture pages: the picture as background, a 480 x 320 window
    // centred on the screen, and two 150 x 30 buttons on the bottom row.
    void PlaceAsPage(int pictureId, QPushButton* right, QPushButton* left, int leftX);

private:
    int resourceId;
    QPixmap bitmap;
    int drawMode = kTile;
    bool initialised = false;
    bool ended = false;
};

#endif
