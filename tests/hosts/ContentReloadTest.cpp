// A writer's edit in a copy of the content, reloaded: the conversation played
// again shows the new wording and the diff names it; a folder that does not
// compile keeps the content before. An estimator added is named as such.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ContentReload.h"
#include "ConversationReplay.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Replace(const fs::path& path, const std::string& from, const std::string& to) {
    std::string text = Read(path);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class ContentReloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("sundertalk-reload-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::copy(fs::path(KOVA_SOURCE_DIR) / "content/orvel", folder, fs::copy_options::recursive);
        conversation.script = {"hello", "we need to talk", "", "i need some time apart"};
        conversation.seeded = true;
        conversation.seed = 4;
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
    ReplayOptions conversation;
};

TEST_F(ContentReloadTest, AnEditShowsInTheReplayAndTheDiffAndABrokenFolderKeepsTheOld) {
    // The built-in character, as a window's conversation stands.
    kova::trace::Trace before;
    ReplayOptions builtIn = conversation;
    builtIn.record = &before;
    ReplayConversation(builtIn);

    kova::reload::ContentReload reload(folder.string(), conversation);
    reload.SetBaseline(before);
    const kova::reload::Outcome same = reload.Reload();
    ASSERT_TRUE(same.compiled) << same.errors;
    EXPECT_TRUE(same.changes.Matches()) << same.report;  // the files are the built-in character

    Replace(folder / "phrases.txt", "\"what's going on?\"", "\"what is going on here?\"");
    std::ofstream(folder / "estimators.txt", std::ios::app) << "player-greets-again = words(@greeting-words)\n";
    const kova::reload::Outcome edited = reload.Reload();
    ASSERT_TRUE(edited.compiled) << edited.errors;
    EXPECT_NE(kova::reload::TranscriptText(edited.replay).find("[   1] Orvel (says): what is going on here?"),
              std::string::npos)
        << kova::reload::TranscriptText(edited.replay);
    ASSERT_FALSE(edited.changes.changedReplies.empty());
    EXPECT_EQ(edited.changes.changedReplies.front(), 1);
    EXPECT_NE(edited.report.find("A: what's going on? (says)"), std::string::npos) << edited.report;
    EXPECT_NE(edited.report.find("B: what is going on here? (says)"), std::string::npos) << edited.report;
    // The estimator added is named, and everything else still compared.
    EXPECT_EQ(edited.changes.onlyInB, std::vector<std::string>{"estimator player-greets-again"});
    EXPECT_TRUE(edited.changes.onlyInA.empty());

    Replace(folder / "phrases.txt", "\"what is going on here?\")", "\"what is going on here?\"");
    const kova::reload::Outcome broken = reload.Reload();
    EXPECT_FALSE(broken.compiled);
    EXPECT_NE(broken.errors.find("phrases.txt:"), std::string::npos) << broken.errors;
    // The last content that compiled is still what the next reload compares with.
    EXPECT_EQ(reload.Baseline().ticks.at(0).reply, "what is going on here?");
}

}  // namespace
