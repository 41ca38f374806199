#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/Random.h"
#include "core/StringSet.h"
#include "core/Timer.h"

using namespace kova;

namespace {

// Must run before anything else in this program uses the iteration timer:
// loading the engine's code calibrates nothing, so a program that never
// builds an engine (a host asked for --help) never waits for it.
TEST(Timer, CalibratesOnFirstUseNotAtLoad) {
    EXPECT_FALSE(kova::TimerCalibrated());
    const Timer& timer = kova::CalibratedTimer();
    EXPECT_TRUE(kova::TimerCalibrated());
    EXPECT_GT(timer.ticksPerSecond, 0u);
    EXPECT_EQ(timer.elapsed, timer.ticksPerSecond);
    EXPECT_DOUBLE_EQ(timer.Seconds(), 1.0);
    EXPECT_EQ(&kova::CalibratedTimer(), &timer);  // once per process
}

// An engine's timer is made before the calibration ends; once it has ended,
// a refresh gives the timer the calibrated rate, whatever it had until then.
TEST(Timer, StartingTimersTakeTheCalibratedRate) {
    Timer early = kova::StartingTimer();
    early.ticksPerSecond = 1;
    const Timer& calibrated = kova::CalibratedTimer();
    kova::RefreshRate(early);
    EXPECT_EQ(early.ticksPerSecond, calibrated.ticksPerSecond);
    EXPECT_EQ(kova::StartingTimer().ticksPerSecond, calibrated.ticksPerSecond);
}

TEST(Timer, CopiesCarryCalibrationAndStart) {
    Timer original = kova::CalibratedTimer();
    original.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Timer copy = original;  // stopped without a Start of its own
    copy.Stop();
    EXPECT_EQ(copy.ticksPerSecond, kova::CalibratedTimer().ticksPerSecond);
    EXPECT_EQ(copy.overhead, kova::CalibratedTimer().overhead);
    EXPECT_GE(copy.Seconds(), 0.015);
    EXPECT_LT(copy.Seconds(), 5.0);
}

TEST(Timer, EmptyIntervalIsAboutZeroAndNeverWraps) {
    Timer t = kova::CalibratedTimer();
    std::vector<uint64_t> samples;
    for (int i = 0; i < 1000; ++i) {
        t.Start();
        t.Stop();
        // An interval shorter than the overhead must not wrap round to ~2^64.
        ASSERT_LT(t.elapsed, t.ticksPerSecond * 60);
        samples.push_back(t.elapsed);
    }
    std::sort(samples.begin(), samples.end());
    EXPECT_LT(samples[samples.size() / 2], t.ticksPerSecond / 100000)
        << "the median empty interval must be under 10 us";
}

TEST(Random, FollowsTheFifteenBitGenerator) {
    kova::Random random(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int e : expected) EXPECT_EQ(random.Next(), e);

    random.Seed(12345);
    const int a = random.Next(), b = random.Next();
    random.Seed(12345);
    EXPECT_EQ(random.Next(), a);
    EXPECT_EQ(random.Next(), b);
}

TEST(Random, GeneratorsAreIndependent) {
    kova::Random first(777), second(777);
    const int a = first.Next();
    first.Next();
    EXPECT_EQ(second.Next(), a);  // draws of one never move the other
}

TEST(StringSet, DrawsAreReproducibleAndWeighted) {
    kova::Random random;
    StringSet set;
    EXPECT_EQ(set.PickRandom(random), "");
    random.Seed(5);
    set.PickRandom(random);  // an empty set draws nothing
    const int next = random.Next();
    random.Seed(5);
    EXPECT_EQ(random.Next(), next);

    StringSet one;
    one.Add("only");
    for (int i = 0; i < 10; ++i) EXPECT_EQ(one.PickRandom(random), "only");

    StringSet weighted;
    weighted.Add("a");
    weighted.Add("b");
    weighted.Add("a");  // duplicates are kept and count twice
    ASSERT_EQ(weighted.size(), 3u);
    random.Seed(99);
    std::vector<std::string> first;
    std::map<std::string, int> counts;
    for (int i = 0; i < 30000; ++i) {
        std::string s = weighted.PickRandom(random);
        if (i < 20) first.push_back(s);
        ++counts[s];
    }
    EXPECT_NEAR(counts["a"] / 30000.0, 2.0 / 3.0, 0.02);
    random.Seed(99);
    for (const std::string& s : first) EXPECT_EQ(weighted.PickRandom(random), s);

    std::string out = "x";
    random.Seed(3);
    weighted.AppendRandom(out, random);
    random.Seed(3);
    EXPECT_EQ(out, "x" + weighted.PickRandom(random));
}

}  // namespace
