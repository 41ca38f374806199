// The Debug Information window's "Reload content" on an edited copy of the
// character: the conversation so far played on the new content shows the new
// wording, the diff names it, a broken folder shows where it is broken, and
// the chat goes on with the new content.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <kova/DataInterface.h>

#include "Debug.h"
#include "IMDialog.h"
#include "ImTestSupport.h"

using namespace kova;

namespace fs = std::filesystem;

namespace {

void Replace(const fs::path& path, const std::string& from, const std::string& to) {
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

fs::path CopyOfContent(const char* name) {
    const fs::path folder = fs::temp_directory_path() / (name + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::copy(fs::path(KOVA_SOURCE_DIR) / "content/orvel", folder, fs::copy_options::recursive);
    return folder;
}

// A line sent as the player sends it; "" a tick of silence.
void Say(CIMDialog& chat, const char* line) {
    if (*line) {
        chat.InputBox()->setText(QString::fromLatin1(line));
        chat.findChild<QPushButton*>(QStringLiteral("send"))->click();
    } else {
        chat.Tick();
    }
}

TEST(DebugReload, AnEditedPhraseShowsInTheReplayedConversationAndTheDiff) {
    imtest::App();
    const fs::path folder = fs::temp_directory_path() / ("sundertalk-window-reload-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::copy(fs::path(KOVA_SOURCE_DIR) / "content/orvel", folder, fs::copy_options::recursive);
    imtest::PageScript pages;
    auto chat = std::make_unique<CIMDialog>();
    chat->SetSeed(4);
    chat->SetPageRunner(pages.Runner());
    chat->InitDialog();
    for (const char* line : {"hello", "", "we need to talk"}) {
        if (*line) {
            chat->InputBox()->setText(QString::fromLatin1(line));
            chat->findChild<QPushButton*>(QStringLiteral("send"))->click();
        } else {
            chat->Tick();
        }
    }
    chat->findChild<QPushButton*>(QStringLiteral("debugInfo"))->click();
    CDebug* debug = chat->DebugWindow();
    ASSERT_NE(debug, nullptr);
    debug->SetContentFolder(QString::fromStdString(folder.string()));

    debug->ReloadButton()->click();
    EXPECT_TRUE(debug->ReloadView()->toPlainText().contains(QStringLiteral("The traces match")))
        << debug->ReloadView()->toPlainText().toStdString();

    Replace(folder / "phrases.txt", "\"what's going on?\"", "\"what is going on here?\"");
    debug->ReloadButton()->click();
    const QString shown = debug->ReloadView()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("[   1] Orvel (says): what is going on here?"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("B: what is going on here? (says)"))) << shown.toStdString();

    Replace(folder / "phrases.txt", "\"what is going on here?\")", "\"what is going on here?\"");
    const KovaEngine* playing = chat->Engine();
    debug->ReloadButton()->click();
    EXPECT_EQ(chat->Engine(), playing) << "the chat keeps the engine it has";
    const QString broken = debug->ReloadView()->toPlainText();
    EXPECT_TRUE(broken.contains(QStringLiteral("does not compile; the content before stays"))) << broken.toStdString();
    EXPECT_TRUE(broken.contains(QStringLiteral("phrases.txt:24:"))) << broken.toStdString();

    chat.reset();
    IMInterface::ReleaseAllInstances();
    fs::remove_all(folder);
}

TEST(DebugReload, TheChatGoesOnWithTheReloadedContent) {
    imtest::App();
    const fs::path folder = CopyOfContent("sundertalk-window-goes-on-");
    imtest::PageScript pages;
    auto chat = std::make_unique<CIMDialog>();
    chat->SetSeed(4);
    chat->SetContentFolder(folder.string());  // as started with --content
    chat->SetPageRunner(pages.Runner());
    chat->InitDialog();
    for (const char* line : {"hello", "", "we need to talk"}) Say(*chat, line);
    chat->findChild<QPushButton*>(QStringLiteral("debugInfo"))->click();
    CDebug* debug = chat->DebugWindow();
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->ContentFolder().toStdString(), folder.string());
    const QString before = chat->Transcript();

    // A newcomer's edits: his reply two ticks on reworded, a greeting word,
    // and a word group with a formula of its own, which the Debug window
    // must list once the chat plays the new content.
    Replace(folder / "phrases.txt", "\"what was that you said\"", "\"what was that you just said\"");
    Replace(folder / "vocabulary.txt", "@greeting-words = hi hello greetings\n",
            "@greeting-words = hi hello greetings howdy\n");
    std::ofstream(folder / "vocabulary.txt", std::ios::app) << "@cowboy-words = yeehaw partner\n";
    std::ofstream(folder / "estimators.txt", std::ios::app) << "cowboy-talk = words(@cowboy-words)\n";
    debug->ReloadButton()->click();
    const QString shown = debug->ReloadView()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("The chat goes on with the content now."))) << shown.toStdString();
    EXPECT_EQ(chat->Transcript(), before);
    ASSERT_EQ(debug->EstimatorsList()->topLevelItemCount(), chat->Data()->EstimatorCount());
    EXPECT_EQ(debug->EstimatorsList()->topLevelItem(chat->Data()->EstimatorCount() - 1)->text(0),
              QStringLiteral("cowboy-talk"));

    // Composed as the line is heard, shown once he has typed it.
    for (const char* line : {"", "", "I want to break up", ""}) Say(*chat, line);
    EXPECT_TRUE(chat->Transcript().contains(QStringLiteral("what was that you just said")))
        << chat->Transcript().toStdString();

    // The new words are heard by the running chat, as the Debug window shows
    // it: one iteration after the line was sent, as his own reply shown
    // with it is read first.
    for (const char* line : {"howdy yeehaw", "", ""}) Say(*chat, line);
    int sent = chat->History().Size() - 1;
    while (sent > 0 && chat->History().At(sent).player != "howdy yeehaw") --sent;
    debug->ShowTick(sent + 1);
    const auto value = [&](const char* name) {
        const QList<QTreeWidgetItem*> rows =
            debug->EstimatorsList()->findItems(QString::fromLatin1(name), Qt::MatchExactly);
        return rows.size() == 1 ? rows[0]->text(1).toStdString() : std::string("no row");
    };
    EXPECT_EQ(value("cowboy-talk"), "1.000");
    EXPECT_EQ(value("greeting"), "0.900");

    // With the watch on, saving the file is enough.
    debug->WatchBox()->setChecked(true);
    Replace(folder / "phrases.txt", "\"what was that you just said\"", "\"what did you just say\"");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return debug->ReloadView()->toPlainText().contains(QStringLiteral("what did you just say")); }, 10000))
        << debug->ReloadView()->toPlainText().toStdString();

    chat.reset();
    IMInterface::ReleaseAllInstances();
    fs::remove_all(folder);
}

}  // namespace
