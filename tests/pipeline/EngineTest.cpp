/*
 * Drives whole engine iterations and checks what goes out over the link and which line comes in
 * first. A scripted link stands in for the game where the exact answers matter, while the test of
 * line order uses the real IMInterface and its queue. Most tests share one engine and its
 * leftovers, so those that depend on generator output set it themselves first. The last test
 * builds two engines of its own to show that they do not share components.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <kova/IMInterface.h>
#include <kova/KovaEngine.h>

#include "generation/ActionGenerators.h"
#include "input/InputAnalyzer.h"

using namespace kova;

namespace {

// A link that hands out scripted GetInfo answers and keeps every posted record.
class ScriptedLink : public GameInterface {
public:
    // The record flag counts only when the result is Ok, and the speech flag only when there is a
    // record.
    struct Answer {
        Result result;
        bool withRecord;
        bool speech;
        std::string text;
    };
    std::deque<Answer> script;
    std::vector<GameInfo> posted;

    Result Connect() override { return Ok; }
    Result Disconnect() override { return Ok; }
    bool IsConnected() override { return true; }
    Result PostInfo(const GameInfo* info) override {
        // The record is copied, so the checks can read it after the call whatever becomes of the
        // caller's own record.
        posted.push_back(*info);
        return Ok;
    }
    Result GetInfo(GameInfo** info) override {
        // An exhausted script keeps answering NoInfo, so a test may run more iterations than it
        // scripted. The answer is copied out before the queue drops it.
        Answer a = script.empty() ? Answer{NoInfo, false, false, ""} : script.front();
        if (!script.empty()) script.pop_front();
        *info = nullptr;
        if (a.result != Ok || !a.withRecord) return a.result;
        *info = kova::NewGameInfo();
        if (a.speech) {
            (*info)->hasSpeech = 1;
            kova::StoreText((*info)->speaker, "dumper-name");
            kova::StoreText((*info)->emote, "says");
            kova::StoreText((*info)->utterance, a.text.c_str());
        }
        return Ok;
    }
    ScriptedLink() = default;
    ~ScriptedLink() override = default;
};

// The using-declaration makes PopulateWithOutput public here, so that a test can call it without
// running an iteration.
class TestEngine : public KovaEngine {
public:
    using KovaEngine::PopulateWithOutput;
};

class Engine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine = new TestEngine; }
    static void TearDownTestSuite() {
        delete engine;
        engine = nullptr;
    }
    static TestEngine* engine;
};
TestEngine* Engine::engine = nullptr;

TEST_F(Engine, BuildsEveryComponent) {
    EXPECT_NE(engine->input, nullptr);
    EXPECT_NE(engine->memory, nullptr);
    EXPECT_NE(engine->indices, nullptr);
    EXPECT_NE(engine->estimators, nullptr);
    EXPECT_NE(engine->trackers, nullptr);
    EXPECT_NE(engine->spaces, nullptr);
    EXPECT_NE(engine->generators, nullptr);
    EXPECT_NE(engine->timer, nullptr);
}

// The script covers no news, a lost connection, Ok without a record, a record without speech and a
// record with speech. The count must grow by one after each call, so even an iteration with no
// input posts something.
TEST_F(Engine, EveryCallPostsExactlyOneRecord) {
    ScriptedLink link;
    link.script = {{GameInterface::NoInfo, false, false, ""},
                   {GameInterface::Disconnected, false, false, ""},
                   {GameInterface::Ok, false, false, ""},
                   {GameInterface::Ok, true, false, ""},
                   {GameInterface::Ok, true, true, "hello"}};
    for (size_t i = 1; i <= 5; ++i) {
        engine->ProcessGameInfo(&link);
        EXPECT_EQ(link.posted.size(), i);
    }
}

TEST_F(Engine, OkWithoutRecordRunsNoStage) {
    // The planted output shows whether a stage ran: it comes out unchanged in the posted record.
    // The emptied emote is sent as "says".
    engine->generators->outputReady = true;
    engine->generators->emote.clear();
    engine->generators->utterance = "still here";
    ScriptedLink link;
    link.script = {{GameInterface::Ok, false, false, ""}};
    engine->ProcessGameInfo(&link);
    ASSERT_EQ(link.posted.size(), 1u);
    EXPECT_EQ(link.posted[0].hasSpeech, 1);
    EXPECT_STREQ(link.posted[0].speaker, "Orvel");
    EXPECT_STREQ(link.posted[0].emote, "says");
    EXPECT_STREQ(link.posted[0].utterance, "still here");
}

// Covers the readiness flag, the default emote and the length limit. Text is ignored while the
// flag is off, an empty emote becomes "says" but a given one is kept, and 300 characters are cut
// to 255. An emote with an empty utterance still counts as speech.
TEST_F(Engine, PopulateWithOutput) {
    // clang-format off
    const struct {
        bool ready;
        const char* emote;
        std::string utterance;
        bool speech;
        const char* wantEmote;
        size_t wantLength;
    } cases[] = {
        {false, "", "ignored", false, "", 0},
        {true, "", "hi", true, "says", 2},
        {true, "nods", "", true, "nods", 0},
        {true, "sighs", "fine", true, "sighs", 4},
        {true, "", std::string(300, 'a'), true, "says", 255},
    };
    // clang-format on
    for (const auto& c : cases) {
        engine->generators->outputReady = c.ready;
        engine->generators->emote = c.emote;
        engine->generators->utterance = c.utterance;
        GameInfo* out = kova::NewGameInfo();
        engine->PopulateWithOutput(out);
        EXPECT_EQ(out->hasSpeech != 0, c.speech);
        EXPECT_FALSE(out->hasAttack || out->hasSection3 || out->hasSection4);
        // The text fields are compared only when speech is expected.
        if (c.speech) {
            EXPECT_STREQ(out->speaker, "Orvel");
            EXPECT_STREQ(out->emote, c.wantEmote);
            EXPECT_EQ(std::strlen(out->utterance), c.wantLength);
        }
        kova::ReleaseGameInfo(out);
    }
}

TEST_F(Engine, OwnLineIsProcessedBeforeThePlayersWaitingLine) {
    IMInterface* link = IMInterface::GetInstance();
    link->Connect();
    GameInfo* reply = kova::NewGameInfo();
    reply->hasSpeech = 1;
    kova::StoreText(reply->speaker, "Orvel");
    kova::StoreText(reply->emote, "says");
    kova::StoreText(reply->utterance, "hi there");
    link->PostInfo(reply);  // as if the character had just said it
    kova::ReleaseGameInfo(reply);

    char line[256] = "we need to talk";
    link->SendString(line);
    engine->ProcessGameInfo(link);
    EXPECT_STREQ(engine->input->speaker.word, "Orvel");

    // While the character keeps talking, each of his lines comes back first;
    // the player's line follows once he has stopped.
    int iteration = 1;
    // The bound of 20 keeps a character who never stops talking from hanging the test; the check
    // after the loop then fails instead.
    while (std::strcmp(engine->input->speaker.word, "dumper-name") != 0 && iteration < 20) {
        EXPECT_STREQ(engine->input->speaker.word, "Orvel");
        engine->ProcessGameInfo(link);
        ++iteration;
    }
    EXPECT_STREQ(engine->input->speaker.word, "dumper-name");
    // With no tokens this compares an empty string and fails, rather than reading a first token
    // that is not there.
    EXPECT_STREQ(engine->input->sentence.tokenCount > 0 ? engine->input->sentence.tokens[0].word : "", "we");
    IMInterface::ReleaseAllInstances();
}

TEST_F(Engine, RegressionTestLeavesThePangramParsed) {
    engine->RegressionTest();
    // An assertion, because the next line reads the first token and needs the sentence to have
    // some.
    ASSERT_GE(engine->input->sentence.tokenCount, 9);
    EXPECT_STREQ(engine->input->sentence.tokens[0].word, "The");
}

TEST(EngineLifeCycle, EachEngineHasItsOwnAnalyser) {
    // Both engines are alive at the same time, so differing addresses prove separate objects and
    // not reused memory.
    KovaEngine first;
    KovaEngine second;
    ASSERT_NE(first.input, nullptr);
    EXPECT_NE(first.input, second.input);
    EXPECT_NE(first.timer, second.timer);
}

}  // namespace
