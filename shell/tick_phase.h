// When a clock's next tick is due: just after a wall-clock second begins, never before,
// so that every second is shown once. Pure arithmetic on wall-clock readings, shared by
// both backends' timers.
#pragma once

#include <cstdint>

namespace tindrel {

// Only a one-second timer is a clock's and is phase-locked; any other keeps its plain interval.
constexpr bool IsClockTimer(int intervalMs) { return intervalMs == 1000; }

struct TickStep {
    bool tickNow = false;        // run the tick now
    std::int64_t waitMs = 0;     // then wake again after this long
    std::int64_t dueSecond = 0;  // the second (since the epoch) that wake is for
};

// The first wait, from a timer's start: a wake just after the next second begins.
TickStep FirstTick(std::int64_t nowMs, int marginMs);

// A wake meant for `dueSecond`, reading the wall clock at `nowMs` (milliseconds since the
// epoch). A few milliseconds early (timers are not exact): no tick, wait for the rest. On
// time or late (the clock stepped forward): tick. Earlier than that, the clock itself is
// behind the timer (stepped back, or standing still): tick, so that ticks keep coming once a
// second whatever the clock does. Every tick re-aligns to the next second.
TickStep NextTick(std::int64_t nowMs, std::int64_t dueSecond, int marginMs);

} // namespace tindrel
