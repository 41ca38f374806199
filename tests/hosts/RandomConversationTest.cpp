// Hundreds of seeded random conversations: lines drawn from a list of what
// players type, random silences; each must run to its end or to a long limit
// without a crash, a hang or a sanitizer report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <kova/DataInterface.h>

#include "ConversationReplay.h"

using namespace kova;

namespace {

const std::vector<std::string> kLines = {
    "hi",
    "hello :)",
    "hey",
    "we need to talk",
    "there is something i need to tell you",
    "i want to break up",
    "i think we should break up",
    "it's over",
    "i'm dumping you",
    "i'm breaking up with you",
    "i'm sure",
    "yes",
    "no",
    "maybe",
    "i don't know",
    "why?",
    "what?",
    "how are you?",
    "i need some space",
    "i need some time apart",
    "it's not you, it's me",
    "you are lazy",
    "you never go out",
    "you don't have a job",
    "you still live with your parents",
    "you are boring",
    "you're so boring :(",
    "i met someone else",
    "i'm seeing someone else",
    "i'm sorry",
    "sorry :(",
    "please stop",
    "stop it",
    "shut up",
    "you idiot",
    "you're stupid",
    "i hate you",
    "i love you",
    "i don't love you anymore",
    "you're nice but",
    "thanks",
    "thank you",
    "ok",
    "okay",
    "fine",
    "whatever",
    "lol",
    "hmm",
    "wait",
    "hold on",
    "bye",
    "goodbye",
    "good night",
    "my mind is made up",
    "i've made up my mind",
    "you deserve better",
    "we can still be friends",
    "can you give me the job?",
    "where is it?",
    "what are you doing?",
    "what's up?",
    "i'm not sure",
    "don't cry",
    "you can change?",
    "another chance?",
    "no more chances",
    "it's my fault",
    "it's your fault",
    "u r so lame",
    "wat",
    "k",
    ":P",
    ";)",
    "i dont want 2 talk about it",
    "whyyyy",
    "\xc3\xa7"
    "a va?",
    "\xf0\x9f\x98\xa2",
    "!!!",
    "???",
    "...",
    "i think that we should see other people because i'm not happy and you never want to do anything",
    "no no no no no no no no no no no no no no no no no no no no no no no no no no no no no no",
};

// Six blocks of 50 seeds; CTest runs each block as its own process, side by side.
class RandomConversations : public ::testing::TestWithParam<unsigned> {};

TEST_P(RandomConversations, RunToTheirEndWithoutFault) {
    int success = 0, failure = 0, unfinished = 0;
    const unsigned first = GetParam() * 50 + 1;
    for (unsigned seed = first; seed < first + 50; ++seed) {
        // The script comes from its own generator so that the engine's draws
        // stay those of a real run with this seed.
        unsigned state = seed * 2654435761u;
        auto next = [&state] {
            state = state * 1103515245u + 12345u;
            return (state >> 16) & 0x7fff;
        };
        ReplayOptions options;
        options.seeded = true;
        options.seed = seed;
        const unsigned length = 10 + next() % 60;
        for (unsigned i = 0; i < length; ++i)
            options.script.push_back(next() % 3 == 0 ? std::string() : kLines[next() % kLines.size()]);
        options.silentTicksAfter = static_cast<int>(next() % 120);
        const ReplayResult r = ReplayConversation(options);
        ASSERT_LE(r.ticks, static_cast<int>(options.script.size()) + options.silentTicksAfter) << "seed " << seed;
        for (const TranscriptLine& line : r.lines) ASSERT_LE(line.text.size(), 255u);
        switch (r.outcome) {
            case ReplayResult::Success:
                ++success;
                break;
            case ReplayResult::Failure:
                ++failure;
                break;
            default:
                ++unfinished;
                break;
        }
    }
    std::printf("random conversations: %d success, %d failure, %d unfinished\n", success, failure, unfinished);
    EXPECT_GT(success + failure, 0);
}

INSTANTIATE_TEST_SUITE_P(Blocks, RandomConversations, ::testing::Range(0u, 6u));

}  // namespace
