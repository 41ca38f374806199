// Why a generator did not fire or an estimator stayed at 0: the factor named
// is the one that was 0, and a word pattern tells how near the line came.
#include <gtest/gtest.h>

#include <string>

#include <kova/DataInterface.h>
#include <kova/ExplainInterface.h>
#include <kova/KovaEngine.h>

#include "ConversationReplay.h"
#include "WhyNot.h"

using namespace kova;

namespace {

// The answer at the first tick that heard a line holding `heard`.
std::string AskWhenHeard(const std::string& line, const std::string& heard, const std::string& name) {
    KovaEngine engine;
    const ExplainInterface explain(engine);
    ReplayOptions options;
    options.script = {"hello", line, "", ""};
    options.seeded = true;
    options.seed = 1;
    std::string answer;
    options.onTick = [&](int, const DataInterface& data, const char*) {
        if (!answer.empty() || explain.HeardLine().find(heard) == std::string::npos) return;
        const int g = kova::explain::GeneratorNamed(explain, name);
        answer = g >= 0 ? kova::explain::WhyNotGenerator(data, explain, g)
                        : kova::explain::WhyNotEstimator(data, explain, kova::explain::EstimatorNamed(data, name));
    };
    ReplayConversation(engine, options);
    return answer;
}

TEST(WhyNot, WordPatternsTellTheNearestPartialMatch) {
    // you-xxx-insult/1 is "you" followed by a swear word.
    const struct {
        const char* line;
        const char* heard;
        const char* expected;
    } cases[] = {
        {"you are a big jerk", "jerk", "`you` matched, `damn|hell|fuck|...` missing after it"},
        {"oh damn", "damn", "`damn` matched, `you|ya|ye|...` missing before it"},
        {"the weather is nice", "weather", "none of `you|ya|ye|...` `damn|hell|fuck|...` matched on the line"},
    };
    for (const auto& c : cases) {
        const std::string answer = AskWhenHeard(c.line, c.heard, "you-xxx-insult/1");
        EXPECT_NE(answer.find(std::string("the line heard: \"") + c.line + "\""), std::string::npos) << answer;
        EXPECT_NE(answer.find(c.expected), std::string::npos) << c.line << ":\n" << answer;
        // Each term names the formula's row, for the writer to open.
        EXPECT_NE(answer.find("(words)  [estimators.txt:"), std::string::npos) << answer;
    }
    EXPECT_NE(AskWhenHeard("damn you", "damn", "you-xxx-insult/2").find("it is not at 0"), std::string::npos);
}

TEST(WhyNot, AGeneratorIsHeldByItsZeroFactor) {
    // Greeted, he has not been told it is over: player-dumps:got-dumped
    // waits on its state.
    const std::string answer = AskWhenHeard("hi there", "there", "player-dumps:got-dumped");
    EXPECT_NE(answer.find("player-dumps:got-dumped: belief 0.000 x "), std::string::npos) << answer;
    EXPECT_NE(answer.find("  [generators.txt:"), std::string::npos) << answer;
    EXPECT_NE(answer.find("the state's belief is 0: player-dumps is most likely begin"), std::string::npos) << answer;
    // Once it fired, it says so.
    const std::string fired = AskWhenHeard("hi there", "hello", "greeting:p-greeted");
    EXPECT_NE(fired.find("it fired"), std::string::npos) << fired;
}

}  // namespace
