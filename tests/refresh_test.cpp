/*
 * Runs the load and the timer handler against a fake platform that records its calls as lines of
 * text. Comparing whole lists pins down the order of the calls as well as their contents, and
 * shows that nothing else was called.
 */
#include "readout/refresh.h"
#include "fake_platform.h"

#include <gtest/gtest.h>

namespace tindrel {
namespace {

using testing::FakePlatform;
using testing::Reading;
using Calls = std::vector<std::string>;

// Neighbouring seconds on either side of the target, where heading, count and date all change.
const LocalDateTime kLastSecond = Reading(1999, 12, 31, 23, 59, 59);
const LocalDateTime kFirstSecond = Reading(2000, 1, 1, 0, 0, 0);

TEST(Refresh, LoadWritesTheThreeLinesAndNeverTheTitle)
{
    FakePlatform p;
    p.clock = {kLastSecond};
    Form_Load(p);
    // The list ends with the labels: loading neither asks for the minimised state nor sets a
    // title.
    EXPECT_EQ(p.calls, (Calls{
        "ReadLocalClock",
        "SetLabelText Form1.Label1 Friday, Dec 31 1999  -  11:59:59 PM",
        "SetLabelText Form1.Label4 Time left till Year 2000:",
        "SetLabelText Form1.Label2 Days: 0   Hours: 0   Minutes: 0   Seconds: 1",
    }));
}

struct TitleCase {
    bool minimised;
    std::string title;
};

class TickTitle : public ::testing::TestWithParam<TitleCase> {};

// Each tick sets the title after the labels, to the compact count or to the plain name.
TEST_P(TickTitle, FollowsTheMinimisedState)
{
    FakePlatform p;
    p.clock = {kLastSecond};
    p.minimised = GetParam().minimised;
    Timer1_Timer(p);
    EXPECT_EQ(p.calls, (Calls{
        "ReadLocalClock",
        "SetLabelText Form1.Label1 Friday, Dec 31 1999  -  11:59:59 PM",
        "SetLabelText Form1.Label4 Time left till Year 2000:",
        "SetLabelText Form1.Label2 Days: 0   Hours: 0   Minutes: 0   Seconds: 1",
        "IsMinimised Form1",
        "SetWindowTitle Form1 " + GetParam().title,
    }));
}

INSTANTIATE_TEST_SUITE_P(States, TickTitle, ::testing::Values(
    TitleCase{true, "D:0  H:0  M:0  S:1"},
    TitleCase{false, "Tindrel"}));

TEST(Refresh, LoadAndTickWriteTheSameLinesForTheSameReading)
{
    for (const LocalDateTime& reading : {kLastSecond, kFirstSecond}) {
        FakePlatform atLoad, onTick;
        atLoad.clock = onTick.clock = {reading};
        Form_Load(atLoad);
        Timer1_Timer(onTick);
        // Keeps the iterator range below inside the tick's list.
        ASSERT_GE(onTick.calls.size(), atLoad.calls.size());
        // A tick starts with the very calls of a load and adds its title work after them.
        EXPECT_EQ(atLoad.calls, Calls(onTick.calls.begin(),
                                      onTick.calls.begin() + std::ptrdiff_t(atLoad.calls.size())));
    }
}

TEST(Refresh, TheFirstTickOfTheYear2000SwitchesEveryText)
{
    FakePlatform p;
    // Two readings, one for each tick.
    p.clock = {kLastSecond, kFirstSecond};
    p.minimised = true;
    Timer1_Timer(p);
    // Drops the first tick's calls, so only the second is compared.
    p.calls.clear();
    Timer1_Timer(p);
    EXPECT_EQ(p.calls, (Calls{
        "ReadLocalClock",
        "SetLabelText Form1.Label1 Saturday, Jan 1 2000  -  12:00:00 AM",
        "SetLabelText Form1.Label4 Time Since Year 2000 Passed:",
        "SetLabelText Form1.Label2 Days: 0   Hours: 0   Minutes: 0   Seconds: 0",
        "IsMinimised Form1",
        "SetWindowTitle Form1 D:0  H:0  M:0  S:0",
    }));
}

} // namespace
} // namespace tindrel
