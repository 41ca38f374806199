// The bitmap background, the pictures and the three start-up pages.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include "BitmapDialog.h"
#include "DialogUnits.h"
#include "IMDialog.h"
#include "ImTestSupport.h"
#include "Manual.h"
#include "Panel.h"
#include "Pictures.h"
#include "Resources.h"
#include "Settings.h"
#include "SetupLayout.h"
#include "Splash.h"

using namespace kova;

namespace {

// Fixture whose SetUp makes the shared application before a test body runs, because Qt widgets and
// pixmaps cannot be created without one. App() returns the same object on later calls, so the
// tests can run in any order.
class Pages : public ::testing::Test {
protected:
    void SetUp() override { imtest::App(); }
};

// grab() paints the widget into a pixmap even when it was never shown. Converting to RGB32 gives
// opaque pixels, so values from different images can be compared directly.
QImage Render(QWidget& widget) { return widget.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Looks a button up by its Qt object name, not its caption; the result is null when the dialog has
// no such button.
QPushButton* Button(QWidget& dialog, const char* name) {
    return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}

// Samples single pixels of a 120 x 100 dialog whose 48 x 48 background fades from top to bottom,
// so one pixel tells which row of the picture landed there.
TEST_F(Pages, BackgroundDrawModes) {
    const QImage tile = im::Picture(im::kGradientPicture).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(tile.size(), QSize(48, 48));
    const QRgb top = tile.pixel(0, 0), bottom = tile.pixel(0, 47);
    // If the first and last rows had one colour, the cases below could not tell where the picture
    // starts and ends.
    ASSERT_NE(top, bottom);

    CBitmapDialog plain(0, nullptr);
    plain.setFixedSize(120, 100);
    // The colour of a dialog without a background, expected wherever the centred picture does not
    // reach.
    const QRgb erased = Render(plain).pixel(0, 0);
    ASSERT_NE(erased, top);

    // Tiled, x 96 is 2 x 48 and y 48 is 1 x 48, so a new copy starts there, while (119, 47) is
    // still on the last row of the first band. Centred, the picture starts at ((120 - 48) / 2,
    // (100 - 48) / 2) = (36, 26) and ends at (83, 73), so (84, 74) is the first pixel diagonally
    // outside it.
    struct Case {
        int mode;
        QPoint at;
        QRgb expected;
    };
    // clang-format off
    const Case cases[] = {
        {CBitmapDialog::kTile, {0, 0}, top},       {CBitmapDialog::kTile, {48, 0}, top},
        {CBitmapDialog::kTile, {96, 48}, top},     {CBitmapDialog::kTile, {119, 47}, bottom},
        {CBitmapDialog::kCentre, {0, 0}, erased},  {CBitmapDialog::kCentre, {36, 26}, top},
        {CBitmapDialog::kCentre, {83, 73}, bottom}, {CBitmapDialog::kCentre, {84, 74}, erased},
        {CBitmapDialog::kStretch, {0, 0}, top},    {CBitmapDialog::kStretch, {119, 99}, bottom},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A new dialog for each case, so no mode or background carries over from the one before.
        CBitmapDialog dialog(0, nullptr);
        dialog.setFixedSize(120, 100);
        dialog.SetBackground(im::kGradientPicture);
        dialog.SetDrawMode(c.mode);
        EXPECT_EQ(Render(dialog).pixel(c.at), c.expected) << "mode " << c.mode << " at " << c.at.x() << "," << c.at.y();
    }

    // Stretched, the fade spans the whole height instead of repeating.
    CBitmapDialog stretched(0, nullptr);
    stretched.setFixedSize(120, 100);
    stretched.SetBackground(im::kGradientPicture);
    stretched.SetDrawMode(CBitmapDialog::kStretch);
    const QImage image = Render(stretched);
    // Row 48 of 100 falls near the middle of the fade, roughly row 23 of the picture. Tiled, it
    // would be row 0 again and equal top.
    EXPECT_NE(image.pixel(0, 48), top);
    EXPECT_NE(image.pixel(0, 48), bottom);
}

TEST_F(Pages, DrawModeAcceptsOnlyTheThreeModes) {
    CBitmapDialog dialog(0, nullptr);
    EXPECT_EQ(dialog.GetDrawMode(), CBitmapDialog::kTile);
    // Only the 2 is a valid mode here. It comes first and differs from the default, so the check
    // shows that 3, -1 and 7 neither change the mode nor reset it.
    for (int mode : {2, 3, -1, 7}) dialog.SetDrawMode(mode);
    EXPECT_EQ(dialog.GetDrawMode(), CBitmapDialog::kStretch);
    dialog.SetDrawMode(1);
    EXPECT_EQ(dialog.GetDrawMode(), CBitmapDialog::kCentre);

    // An id without a picture leaves the background null. The dialog is then painted in one plain
    // colour, which is why two opposite corners match.
    dialog.SetBackground(999);
    EXPECT_TRUE(dialog.Background().isNull());
    dialog.setFixedSize(60, 40);
    const QImage image = Render(dialog);
    EXPECT_EQ(image.pixel(0, 0), image.pixel(59, 39));
}

TEST_F(Pages, PicturesHaveTheirSizes) {
    for (int id : {im::kSplashPicture, im::kStoryPicture, im::kSetupPicture, im::kSuccessPicture, im::kFailurePicture})
        EXPECT_EQ(im::Picture(id).size(), QSize(480, 320)) << id;
    const QImage fade = im::Picture(im::kGradientPicture).toImage();
    // The fade is sampled at opposite corners. Taking the smallest channel lets one check cover
    // red, green and blue: near white needs all three at 245 or more.
    const QColor top = fade.pixelColor(0, 0), bottom = fade.pixelColor(47, 47);
    EXPECT_GT(top.blue(), top.red()) << "light blue at the top";
    EXPECT_GE(std::min({bottom.red(), bottom.green(), bottom.blue()}), 245) << "white at the bottom";
    EXPECT_FALSE(im::ApplicationIcon().isNull());
    EXPECT_TRUE(im::Picture(137).isNull());
}

// The pages' common placement: a 480 x 320 window and two 150 x 30 buttons.
TEST_F(Pages, PagesArePlacedOverTheirPicture) {
    // Declared before the pages that receive its address, so it is destroyed after them.
    CIMDialog owner;
    CSplash splash(&owner);
    CPanel story(im::kStoryPicture, &owner);
    CSettings settings(&owner);
    // The right button runs from x 322 to 472, which leaves 8 pixels to the window's edge, and the
    // splash's left button mirrors that at x 8. The other pages put theirs at 154, so it ends at
    // 304, 18 pixels short of the right one.
    struct Case {
        CBitmapDialog* page;
        int picture;
        const char* right;
        const char* left;
        int leftX;
    };
    // clang-format off
    const Case cases[] = {
        {&splash, im::kSplashPicture, "ok", "howToPlay", 8},
        {&story, im::kStoryPicture, "next", "cancel", 154},
        {&settings, im::kSetupPicture, "play", "cancel", 154},
    };
    // clang-format on
    for (const Case& c : cases) {
        c.page->InitDialog();
        EXPECT_EQ(c.page->size(), QSize(480, 320)) << c.picture;
        EXPECT_EQ(c.page->Background().size(), QSize(480, 320)) << c.picture;
        // The pictures share one size, so only comparing pixels shows that a page loaded its own.
        EXPECT_EQ(c.page->Background().toImage(), im::Picture(c.picture).toImage()) << c.picture;
        EXPECT_EQ(Button(*c.page, c.right)->geometry(), QRect(322, 280, 150, 30)) << c.picture;
        EXPECT_EQ(Button(*c.page, c.left)->geometry(), QRect(c.leftX, 280, 150, 30)) << c.picture;
        EXPECT_TRUE(Button(*c.page, c.right)->isDefault()) << c.picture;
    }
}

// Uses a fresh panel for each answer, so the first result cannot pass for the second. Escape has
// to reject although the cancel button is hidden and disabled, so the key cannot rely on a click
// of that button.
TEST_F(Pages, PanelNextAcceptsAndEscapeCancels) {
    for (bool escape : {false, true}) {
        CPanel panel(im::kSuccessPicture, nullptr);
        panel.InitDialog();
        panel.show();
        QPushButton* cancel = Button(panel, "cancel");
        EXPECT_FALSE(cancel->isVisible());
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_EQ(Button(panel, "next")->text(), QStringLiteral("Next >>"));
        if (escape)
            QTest::keyClick(&panel, Qt::Key_Escape);
        else
            Button(panel, "next")->click();
        EXPECT_EQ(panel.result(), escape ? QDialog::Rejected : QDialog::Accepted);
        EXPECT_TRUE(panel.HasEnded());
    }
}

// What the splash looked like while its start-up step ran.
struct LoadingView {
    QString okText;
    // The three flags default to the opposite of what the test expects, so a start-up step that
    // never runs fails the visibility checks too.
    bool okVisible = true;
    bool howToPlayVisible = true;
    bool splashVisible = false;
    int runs = 0;
};
// Global because the callback is a plain function that receives only the owner dialog.
LoadingView loadingView;

// Plays the part of the start-up step. It reaches the splash through the owner and copies its
// state while InitDialog is still running, the only time the loading caption and the hidden
// buttons can be seen.
GameInterface::Result RecordLoading(CIMDialog& owner) {
    CSplash& splash = owner.Splash();
    loadingView.okText = Button(splash, "ok")->text();
    loadingView.okVisible = Button(splash, "ok")->isVisible();
    loadingView.howToPlayVisible = Button(splash, "howToPlay")->isVisible();
    loadingView.splashVisible = splash.isVisible();
    ++loadingView.runs;
    return GameInterface::Ok;
}

TEST_F(Pages, SplashRunsItsStartUpStepBehindHiddenButtons) {
    CIMDialog owner;
    CSplash& splash = owner.Splash();
    EXPECT_EQ(Button(splash, "ok")->text(), QStringLiteral("Start!"));
    // Clears what an earlier run recorded, so that runs counts from zero.
    loadingView = {};
    // The step has to be set before InitDialog, which is expected to call it once and finish it
    // before returning: the record is read straight afterwards without waiting for events.
    splash.SetCallback(&RecordLoading, &owner);
    splash.InitDialog();

    EXPECT_EQ(loadingView.runs, 1);
    EXPECT_EQ(loadingView.okText, QStringLiteral("Loading, please wait..."));
    EXPECT_FALSE(loadingView.okVisible);
    EXPECT_FALSE(loadingView.howToPlayVisible);
    EXPECT_TRUE(loadingView.splashVisible);

    // The caption passes through three states: "Start!" before InitDialog, the loading text during
    // the step and "Start >>" once it is done.
    EXPECT_EQ(Button(splash, "ok")->text(), QStringLiteral("Start >>"));
    EXPECT_TRUE(Button(splash, "ok")->isVisible());
    EXPECT_TRUE(Button(splash, "howToPlay")->isVisible());
    Button(splash, "ok")->click();
    EXPECT_EQ(splash.result(), QDialog::Accepted);
}

// No web browser is needed: the manual opens in a window of the game, read
// from below the working folder; a browser is only offered.
TEST_F(Pages, HowToPlayOpensTheManualInsideTheGame) {
    const QString before = QDir::currentPath();
    // The spaces and the hash in this folder name are what the address check at the end looks for.
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/im test #1 XXXXXX"));
    ASSERT_TRUE(temp.isValid());
    ASSERT_TRUE(QDir(temp.path()).mkdir(QStringLiteral("Documentation")));
    const QString copy = temp.path() + QStringLiteral("/Documentation/HowToPlay.html");
    ASSERT_TRUE(QFile::copy(QStringLiteral(KOVA_SOURCE_DIR "/Documentation/HowToPlay.html"), copy));
    ASSERT_TRUE(QDir::setCurrent(temp.path()));

    // Takes over file addresses before anything is pressed, so a request to open one is recorded
    // here and starts no real browser.
    imtest::UrlCatcher catcher(QStringLiteral("file"));
    CIMDialog owner;
    CSplash& splash = owner.Splash();
    splash.InitDialog();
    Button(splash, "howToPlay")->click();
    // The working folder belongs to the whole process, so it is put back right after the click,
    // before the checks that can leave the test early.
    QDir::setCurrent(before);

    auto* manual = splash.findChild<CManual*>();
    ASSERT_NE(manual, nullptr);
    EXPECT_TRUE(manual->isVisible());
    EXPECT_EQ(manual->windowTitle(), QStringLiteral("How To Play"));
    EXPECT_EQ(manual->Browser()->source().toLocalFile(), copy);
    EXPECT_TRUE(manual->Browser()->toPlainText().contains(QStringLiteral("Debug Information")));
    EXPECT_TRUE(catcher.opened.empty()) << "no outside browser unless asked";
    EXPECT_FALSE(splash.HasEnded()) << "the splash stays open";

    // A second press shows the same window.
    Button(splash, "howToPlay")->click();
    // findChildren counts hidden windows too, so a size of 1 means that no second manual was
    // created.
    EXPECT_EQ(splash.findChildren<CManual*>().size(), 1);

    Button(*manual, "openInBrowser")->click();
    ASSERT_EQ(catcher.opened.size(), 1u);
    // Spaces and the hash are escaped, so the address cannot end early.
    const QString text = catcher.opened.front().toString(QUrl::FullyEncoded);
    EXPECT_TRUE(text.startsWith(QStringLiteral("file:///"))) << text.toStdString();
    // A space becomes %20 and the hash %23, which turns "im test #1" into im%20test%20%231.
    EXPECT_TRUE(text.contains(QStringLiteral("im%20test%20%231"))) << text.toStdString();
}

// Without a manual the window says where it looked instead of staying blank.
TEST_F(Pages, AMissingManualIsReported) {
    const QString before = QDir::currentPath();
    QTemporaryDir temp;
    ASSERT_TRUE(QDir::setCurrent(temp.path()));
    // A manual beside the program is found whatever the working folder is, so an empty folder
    // cannot bring about the missing case there.
    if (!CManual::ManualPath().isEmpty()) GTEST_SKIP() << "a manual is installed beside the test program";
    CManual manual(nullptr);
    // The constructor has already searched for the manual, so changing the folder back does not
    // alter the text it shows.
    QDir::setCurrent(before);
    EXPECT_TRUE(manual.Browser()->toPlainText().contains(QStringLiteral("Documentation/HowToPlay.html")));
    EXPECT_FALSE(Button(manual, "openInBrowser")->isEnabled());
}

// Installed, the window is started from anywhere: the manual beside the
// program comes before the working directory's, and the build tree's window
// has its copy in the same place.
TEST_F(Pages, TheManualBesideTheProgramComesFirst) {
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QDir root(temp.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("prefix/bin")) && root.mkpath(QStringLiteral("work/Documentation")));
    const QString program = root.filePath(QStringLiteral("prefix/bin"));
    const QString work = root.filePath(QStringLiteral("work"));
    // The slash and the macro's path are joined at compile time. cleanPath folds any "." and ".."
    // parts, so the result can be compared with the returned path as plain text.
    const QString installed = QDir::cleanPath(program + QStringLiteral("/" KOVA_MANUAL_FROM_PROGRAM));
    const QString inWork = work + QStringLiteral("/Documentation/HowToPlay.html");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(installed).path()));
    // Empty files are enough, because the choice depends on which file exists and not on what it
    // holds.
    for (const QString& path : {installed, inWork}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    }

    EXPECT_EQ(CSplash::ManualUrl(program, work).toLocalFile(), installed);
    // With the first choice gone, the same two folders must yield the working folder's copy.
    ASSERT_TRUE(QFile::remove(installed));
    EXPECT_EQ(CSplash::ManualUrl(program, work).toLocalFile(), inWork);

    // The folder "none" is not created, so the working folder cannot supply the manual for this
    // check.
    const QUrl buildTree = CSplash::ManualUrl(QStringLiteral(KOVA_IM_PROGRAM_DIR), work + QStringLiteral("/none"));
    EXPECT_TRUE(QFileInfo(buildTree.toLocalFile()).isFile()) << buildTree.toString().toStdString();
}

TEST_F(Pages, TabFollowsTheSetUpSentence) {
    CSettings settings(nullptr);
    settings.InitDialog();
    settings.show();
    settings.activateWindow();
    // A widget gets keyboard focus only in the active window, and activation can arrive later
    // through the event loop, so the test waits before it sets the focus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.isActiveWindow(); }));
    settings.findChild<QLineEdit*>(QString::number(im::setup::kMyNameBox))->setFocus();
    using namespace im::setup;
    // The boxes and lists carry their control number as object name, the button a word. The
    // starting box is left out because it already has the focus.
    const QString order[] = {QString::number(kMySexList), QString::number(kPartnerRoleList),
                             QString::number(kPartnerNameBox), QStringLiteral("play")};
    for (const QString& next : order) {
        // Each Tab is sent to the widget focused at that moment, so the loop follows the real
        // chain, and a wrong stop shows at the first name that differs.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), next);
    }
}

TEST_F(Pages, SettingsOffersTheNamesAndLists) {
    CSettings settings(nullptr);
    settings.InitDialog();
    auto box = [&](int id) { return settings.findChild<QLineEdit*>(QString::number(id)); };
    auto list = [&](int id) { return settings.findChild<QComboBox*>(QString::number(id)); };
    using namespace im::setup;

    EXPECT_EQ(box(kMyNameBox)->text(), QStringLiteral("Alice"));
    EXPECT_EQ(box(kPartnerNameBox)->text(), QStringLiteral("Bob"));
    // Dialog units at 1.5 x 1.625 pixels, edges rounded.
    EXPECT_EQ(box(kMyNameBox)->geometry(), QRect(132, 94, 90, 20));
    // Rounding the edges rather than the size matters here: a left edge of 211 units gives 316.5,
    // rounded to 317, and a right edge of 258 gives 387. The width is then 70, although 47 units
    // alone make 70.5.
    EXPECT_EQ(list(kMySexList)->geometry(), QRect(317, 94, 70, 20));
    EXPECT_EQ(list(kPartnerRoleList)->geometry(), QRect(74, 115, 75, 20));
    EXPECT_EQ(box(kPartnerNameBox)->geometry(), QRect(227, 115, 121, 20));

    // The last two lists are hidden and disabled, yet must still hold their single entry and have
    // it selected.
    struct ListCase {
        int id;
        QStringList items;
        QString selected;
        bool shown;
    };
    // clang-format off
    const ListCase lists[] = {
        {kMySexList, {"man", "woman"}, "woman", true},
        {kPartnerRoleList, {"boyfriend", "girlfriend"}, "boyfriend", true},
        {kDescriptionList, {"a boring dolt"}, "a boring dolt", false},
        {kFeelingList, {"boredom and despair."}, "boredom and despair.", false},
    };
    // clang-format on
    for (const ListCase& c : lists) {
        QComboBox* combo = list(c.id);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        EXPECT_EQ(items, c.items) << c.id;
        EXPECT_EQ(combo->currentText(), c.selected) << c.id;
        // isVisible() is true only inside a shown window. This test calls no show(), so the check
        // also requires InitDialog to show the page.
        EXPECT_EQ(combo->isVisible(), c.shown) << c.id;
        EXPECT_EQ(combo->isEnabled(), c.shown) << c.id;
    }
}

// Makes the same edits twice and ends the page once with each button, so the returned names can
// differ only through the answer given.
TEST_F(Pages, SettingsReturnsTheNamesOnlyWhenPlayed) {
    using namespace im::setup;
    for (bool play : {true, false}) {
        CSettings settings(nullptr);
        settings.InitDialog();
        settings.findChild<QLineEdit*>(QString::number(kMyNameBox))->setText(QStringLiteral("Mara"));
        settings.findChild<QLineEdit*>(QString::number(kPartnerNameBox))->clear();
        Button(settings, play ? "play" : "cancel")->click();
        EXPECT_EQ(settings.result(), play ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(settings.MyName(), play ? QStringLiteral("Mara") : QStringLiteral("Alice"));
        // A cleared name comes back empty and is not replaced by the default; QString treats null
        // and empty as equal here. After a cancel the edits are dropped and both defaults remain.
        EXPECT_EQ(settings.PartnerName(), play ? QString() : QStringLiteral("Bob"));
    }
}

// The backdrop's sentence frame leaves the controls' places free and puts its
// words beside them.
TEST_F(Pages, SentenceFrameSitsAroundTheControls) {
    const QImage backdrop = im::Picture(im::kSetupPicture).toImage();
    // Returns the lowest grey value in the rectangle, from 0 for black to 255 for white. QRect's
    // bottom() and right() are the last pixels inside it, hence the <= in both loops.
    auto darkest = [&](const QRect& rect) {
        int value = 255;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) value = std::min(value, qGray(backdrop.pixel(x, y)));
        return value;
    };
    using namespace im::setup;
    for (const Spot& control : {kMyName, kMySex, kPartnerRole, kPartnerName}) {
        const QRect rect = im::DialogRect(control.left, control.top, control.width, control.height);
        // The minimum makes this strict: one pixel at 200 or darker anywhere under the control
        // fails it.
        EXPECT_GT(darkest(rect), 200) << "ink under the control at " << control.left << "," << control.top;
    }
    // Here a single pixel darker than 120 is enough, so the check proves that there is ink in the
    // word's place but not which word it is.
    for (const Words& words : kSentenceFrame) {
        const Spot& s = words.spot;
        EXPECT_LT(darkest(im::DialogRect(s.left, s.top, s.width, s.height)), 120) << words.text;
    }
}

}  // namespace
