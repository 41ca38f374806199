/*
 * Lays out the ending page in the constructor and places it on the screen in OnInitDialog. The
 * tagline and paragraphs go into the picture's pixmap, while the summary is a label below it. Each
 * way out is a dialog result, on which the chat window then acts; saving calls a function set from
 * outside and leaves the page open.
 */
#include "Ending.h"

#include <algorithm>

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "Pictures.h"
#include "Resources.h"

namespace {

constexpr int kSummaryHeight = 112;

// A QPushButton in a dialog starts as auto-default, which lets Return press it, and Space presses
// the button with the focus; both are turned off here.
QPushButton* PageButton(QWidget* parent, const QString& text, const char* name) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Only a click or the button's Alt key presses it: Return and Space typed
    // for the chat must not.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

CEnding::CEnding(int picture, const ConversationSummary::Text& text, QWidget* parent)
    : CBitmapDialog(im::kEndingDialog, parent), pictureId(picture) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(im::kPageWidth, im::kPageHeight + kSummaryHeight);

    QStringList paragraphs;
    for (const std::string& paragraph : text.paragraphs) paragraphs << QString::fromStdString(paragraph);
    pictureLabel = new QLabel(this);
    pictureLabel->setObjectName(QStringLiteral("picture"));
    pictureLabel->setGeometry(0, 0, im::kPageWidth, im::kPageHeight);
    pictureLabel->setPixmap(im::StoryPicture(picture, QString::fromStdString(text.tagline), paragraphs));

    summaryLabel = new QLabel(QString::fromStdString(text.summary), this);
    summaryLabel->setObjectName(QStringLiteral("summary"));
    // Six pixels stay free above and below, which leaves 100 of the 112; the size is fixed, so the
    // summary has to fit in that.
    summaryLabel->setGeometry(16, im::kPageHeight + 6, im::kPageWidth - 32, kSummaryHeight - 12);
    summaryLabel->setWordWrap(true);
    summaryLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    againButton = PageButton(this, QStringLiteral("&Play again"), "playAgain");
    saveButton = PageButton(this, QStringLiteral("&Save conversation..."), "save");
    nextButton = PageButton(this, QStringLiteral("&Next >>"), "next");
    constexpr int kButtonRow = 280, kButtonWidth = 150, kButtonHeight = 30;
    againButton->setGeometry(8, kButtonRow, kButtonWidth, kButtonHeight);
    saveButton->setGeometry(165, kButtonRow, kButtonWidth, kButtonHeight);
    nextButton->setGeometry(322, kButtonRow, kButtonWidth, kButtonHeight);
    connect(nextButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(againButton, &QPushButton::clicked, this, [this] { done(kPlayAgain); });
    connect(saveButton, &QPushButton::clicked, this, [this] {
        // An empty std::function throws when called, so without a save action the click does
        // nothing.
        if (save) save();
    });

    SetBackground(im::kGradientPicture);
    SetDrawMode(kStretch);
}

// Over the chat it ends, kept on the chat's screen; centred on the screen
// when there is no chat to follow.
void CEnding::OnInitDialog() {
    const QWidget* chat = parentWidget() && parentWidget()->isVisible() ? parentWidget()->window() : nullptr;
    const QScreen* screen = chat && chat->screen() ? chat->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(chat ? chat->frameGeometry().center() : area.center());
    // QRect::right() is left + width - 1, hence the + 1: on a screen from 0 to 1919 a page 480
    // wide may start at 1440 at most. The max keeps clamp's upper bound from falling below the
    // lower one, so a page wider than the screen starts at its left edge.
    frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
    frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
    move(frame.topLeft());
}
