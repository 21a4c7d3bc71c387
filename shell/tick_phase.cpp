#include "shell/tick_phase.h"

namespace tindrel {

namespace {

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
    const std::int64_t second = FloorDiv(nowMs, 1000);
    if (second == dueSecond - 1)
        return {false, dueSecond * 1000 - nowMs + marginMs, dueSecond};
    TickStep step = FirstTick(nowMs, marginMs);
    step.tickNow = true;
    return step;
}

} // namespace tindrel
