// A full-picture page with "Next >>": the story introduction and both endings.
#ifndef IM_PANEL_H
#define IM_PANEL_H

#include "BitmapDialog.h"

class CPanel : public CBitmapDialog {
public:
    CPanel(int pictureId, QWidget* parent);

    int Picture() const { return pictureId; }

protected:
    void OnInitDialog() override;

private:
    int pictureId;
    QPushButton* nextButton;
    QPushButton* cancelButton;
};

#endif
