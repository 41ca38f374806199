// The Debug Information window's "Reload content" on an edited copy of the
// character: the conversation so far played on the new content shows the new
// wording, the diff names it, and a broken folder shows where it is broken.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "Debug.h"
#include "IMDialog.h"
#include "ImTestSupport.h"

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
    debug->ReloadButton()->click();
    const QString broken = debug->ReloadView()->toPlainText();
    EXPECT_TRUE(broken.contains(QStringLiteral("does not compile; the content before stays"))) << broken.toStdString();
    EXPECT_TRUE(broken.contains(QStringLiteral("phrases.txt:24:"))) << broken.toStdString();

    chat.reset();
    IMInterface::ReleaseAllInstances();
    fs::remove_all(folder);
}

}  // namespace
