/*
 * Checks how a millisecond clock reading is turned into a wait and the second to aim at, using
 * plain numbers and no real timer. `FirstTick` gives the opening wait, while `NextTick` also takes
 * the second a wake was meant for and decides whether to tick or to wait on. Both are given the
 * same margin, which puts the wake just past a second's start. The tests share nothing but
 * constants, so their order does not matter.
 */
#include "shell/tick_phase.h"

#include <gtest/gtest.h>

namespace tindrel {
namespace {

constexpr int kMargin = 2;
constexpr std::int64_t kSecond = 1'797'330'985;  // some second since the epoch
constexpr std::int64_t kStart = kSecond * 1000;  // its first millisecond

struct WaitCase {
    std::int64_t msIntoSecond;
    std::int64_t wait;
};

// The wait lands `kMargin` ms into the next second, wherever in the second it starts.
const WaitCase kWaits[] = {{0, 1002}, {1, 1001}, {500, 502}, {998, 4}, {999, 3}};

TEST(TickPhase, FirstWaitEndsJustAfterTheNextSecondBegins)
{
    for (const WaitCase& c : kWaits) {
        const TickStep step = FirstTick(kStart + c.msIntoSecond, kMargin);
        EXPECT_FALSE(step.tickNow) << c.msIntoSecond;
        EXPECT_EQ(step.waitMs, c.wait) << c.msIntoSecond;
        EXPECT_EQ(step.dueSecond, kSecond + 1) << c.msIntoSecond;
    }
}

// A start anywhere inside the due second counts as on time. At 998 ms the next wait is 1000 - 998
// + 2 = 4 ms.
TEST(TickPhase, AWakeInItsSecondTicksAndAimsAtTheNext)
{
    for (const WaitCase& c : kWaits) {
        const TickStep step = NextTick(kStart + c.msIntoSecond, kSecond, kMargin);
        EXPECT_TRUE(step.tickNow) << c.msIntoSecond;
        EXPECT_EQ(step.waitMs, c.wait) << c.msIntoSecond;
        EXPECT_EQ(step.dueSecond, kSecond + 1) << c.msIntoSecond;
    }
}

struct WakeCase {
    const char* what;
    std::int64_t nowMs;
    bool tickNow;
    std::int64_t waitMs;
    std::int64_t dueSecond;
};

// Up to 100 ms early keeps the due second; 101 ms early ticks. A clock 1500 ms back stands 500 ms
// into kSecond - 2, so it waits 500 + 2 ms and aims at kSecond - 1.
TEST(TickPhase, EarlyWakesWaitAndSteppedClocksTickAtOnce)
{
    // Every wake below was meant for kSecond.
    const WakeCase cases[] = {
        {"1 ms early waits out the second", kStart - 1, false, 1 + kMargin, kSecond},
        {"100 ms early waits out the second", kStart - 100, false, 100 + kMargin, kSecond},
        {"101 ms behind: the clock went back", kStart - 101, true, 101 + kMargin, kSecond},
        {"a clock standing at the last tick", kStart - 1000 + kMargin, true, 1000, kSecond},
        {"stepped back half a second", kStart - 500, true, 500 + kMargin, kSecond},
        {"a whole second late ticks", kStart + 1000, true, 1000 + kMargin, kSecond + 2},
        {"stepped forward an hour", kStart + 3'600'250, true, 750 + kMargin, kSecond + 3601},
        {"stepped back two seconds", kStart - 2000, true, 1000 + kMargin, kSecond - 1},
        {"stepped back 1.5 s", kStart - 1500, true, 500 + kMargin, kSecond - 1},
        {"stepped back a day", kStart - 86'400'000 + 998, true, 2 + kMargin, kSecond - 86'399},
    };
    for (const WakeCase& c : cases) {
        const TickStep step = NextTick(c.nowMs, kSecond, kMargin);
        EXPECT_EQ(step.tickNow, c.tickNow) << c.what;
        EXPECT_EQ(step.waitMs, c.waitMs) << c.what;
        EXPECT_EQ(step.dueSecond, c.dueSecond) << c.what;
    }
}

// The split must round down: rounding towards zero would put -1 ms in second 0 and aim at second
// 1.
TEST(TickPhase, SecondsBefore1970SplitTheSameWay)
{
    // -1 ms is 999 ms into second -1.
    const TickStep step = FirstTick(-1, kMargin);
    EXPECT_EQ(step.waitMs, 1 + kMargin);
    EXPECT_EQ(step.dueSecond, 0);
    // Second -1 begins at -1000 ms, so these wakes are on time, 1 ms early and 101 ms early.
    EXPECT_TRUE(NextTick(-1000, -1, kMargin).tickNow);
    EXPECT_FALSE(NextTick(-1001, -1, kMargin).tickNow);
    EXPECT_TRUE(NextTick(-1101, -1, kMargin).tickNow);
}

} // namespace
} // namespace tindrel
