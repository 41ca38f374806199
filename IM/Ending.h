// The ending page: the success or failure picture with text chosen by how the
// conversation went, a short summary under it, and the ways on: play again,
// save the conversation, or back to the closed chat. It never takes Return or
// Space, so a line being typed as the conversation ends cannot skip it.
#ifndef IM_ENDING_H
#define IM_ENDING_H

#include <functional>

#include "BitmapDialog.h"
#include "ConversationSummary.h"

class QLabel;

class CEnding : public CBitmapDialog {
public:
    // done() codes besides Accepted (Next) and Rejected (Escape: quit).
    static constexpr int kPlayAgain = 2;

    CEnding(int pictureId, const ConversationSummary::Text& text, QWidget* parent);

    int Picture() const { return pictureId; }
    // Called by "Save conversation..."; the page stays open.
    void SetSaveAction(std::function<void()> action) { save = std::move(action); }
    QLabel* SummaryLabel() const { return summaryLabel; }

protected:
    void OnInitDialog() override;

private:
    int pictureId;
    std::function<void()> save;
    QLabel* pictureLabel;
    QLabel* summaryLabel;
    QPushButton* nextButton;
    QPushButton* againButton;
    QPushButton* saveButton;
};

#endif
