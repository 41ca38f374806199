#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>
#include <string>
#include <thread>

#include "core/Random.h"
#include "core/StringSet.h"
#include "core/Timer.h"

namespace {

// Must run before anything else in this program uses the iteration timer.
TEST(Timer, ReadsOneSecondRightAfterLoad) {
    EXPECT_GT(kova::iterationTimer.ticksPerSecond, 0u);
    EXPECT_EQ(kova::iterationTimer.elapsed, kova::iterationTimer.ticksPerSecond);
    EXPECT_DOUBLE_EQ(kova::iterationTimer.Seconds(), 1.0);
}

TEST(Timer, CopiesCarryCalibrationAndStart) {
    Timer original = kova::iterationTimer;
    original.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Timer copy = original;   // stopped without a Start of its own
    copy.Stop();
    EXPECT_EQ(copy.ticksPerSecond, kova::iterationTimer.ticksPerSecond);
    EXPECT_EQ(copy.overhead, kova::iterationTimer.overhead);
    EXPECT_GE(copy.Seconds(), 0.015);
    EXPECT_LT(copy.Seconds(), 5.0);
}

TEST(Timer, EmptyIntervalIsAboutZeroAndNeverWraps) {
    Timer t = kova::iterationTimer;
    std::vector<uint64_t> samples;
    for (int i = 0; i < 1000; ++i) {
        t.Start();
        t.Stop();
        // An interval shorter than the overhead must not wrap round to ~2^64.
        ASSERT_LT(t.elapsed, t.ticksPerSecond * 60);
        samples.push_back(t.elapsed);
    }
    std::sort(samples.begin(), samples.end());
    EXPECT_LT(samples[samples.size() / 2], t.ticksPerSecond / 100000) << "the median empty interval must be under 10 us";
}

TEST(Random, FollowsTheFifteenBitGenerator) {
    kova::SeedRandom(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int e : expected) EXPECT_EQ(kova::NextRandom(), e);

    kova::SeedRandom(12345);
    const int a = kova::NextRandom(), b = kova::NextRandom();
    kova::SeedRandom(12345);
    EXPECT_EQ(kova::NextRandom(), a);
    EXPECT_EQ(kova::NextRandom(), b);
}

TEST(Random, StateBelongsToTheThread) {
    kova::SeedRandom(777);
    int other_first = -1;
    std::thread([&] { other_first = kova::NextRandom(); }).join();
    EXPECT_EQ(other_first, 41);   // a fresh thread starts from seed 1
    kova::SeedRandom(777);
    const int here = kova::NextRandom();
    EXPECT_NE(here, -1);
}

TEST(StringSet, DrawsAreReproducibleAndWeighted) {
    StringSet set;
    EXPECT_EQ(set.PickRandom(), "");
    kova::SeedRandom(5);
    set.PickRandom();   // an empty set draws nothing
    const int next = kova::NextRandom();
    kova::SeedRandom(5);
    EXPECT_EQ(kova::NextRandom(), next);

    StringSet one;
    one.Add("only");
    for (int i = 0; i < 10; ++i) EXPECT_EQ(one.PickRandom(), "only");

    StringSet weighted;
    weighted.Add("a");
    weighted.Add("b");
    weighted.Add("a");   // duplicates are kept and count twice
    ASSERT_EQ(weighted.size(), 3u);
    kova::SeedRandom(99);
    std::vector<std::string> first;
    std::map<std::string, int> counts;
    for (int i = 0; i < 30000; ++i) {
        std::string s = weighted.PickRandom();
        if (i < 20) first.push_back(s);
        ++counts[s];
    }
    EXPECT_NEAR(counts["a"] / 30000.0, 2.0 / 3.0, 0.02);
    kova::SeedRandom(99);
    for (const std::string& s : first) EXPECT_EQ(weighted.PickRandom(), s);

    std::string out = "x";
    kova::SeedRandom(3);
    weighted.AppendRandom(out);
    kova::SeedRandom(3);
    EXPECT_EQ(out, "x" + weighted.PickRandom());
}

}  // namespace
