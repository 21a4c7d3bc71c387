#include "shell/tick_phase.h"

namespace tindrel {

namespace {

// The most a timer wakes before its time; a wall clock further behind has been set back.
constexpr std::int64_t kMaxEarlyMs = 100;

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

TickStep FirstTick(std::int64_t nowMs, int marginMs)
{
    const std::int64_t second = FloorDiv(nowMs, 1000);
    return {false, (second + 1) * 1000 - nowMs + marginMs, second + 1};
}

TickStep NextTick(std::int64_t nowMs, std::int64_t dueSecond, int marginMs)
{
    const std::int64_t early = dueSecond * 1000 - nowMs;
    if (early > 0 && early <= kMaxEarlyMs)
        return {false, early + marginMs, dueSecond};
    TickStep step = FirstTick(nowMs, marginMs);
    step.tickNow = true;
    return step;
}

} // namespace tindrel
