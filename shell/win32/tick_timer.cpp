#include "shell/win32/tick_timer.h"

#include "shell/tick_phase.h"

namespace tindrel {

namespace {

// SetTimer may come a little early or, on its 15.6 ms beat, late: wake just past the
// boundary and let the wake check the clock.
constexpr int kMarginMs = 1;

// The clock GetLocalTime reads, in milliseconds since 1970.
std::int64_t WallClockMs()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const std::int64_t ticks = (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr std::int64_t k1970 = 116'444'736'000'000'000;  // 100 ns units from 1601
    return (ticks - k1970) / 10'000;
}

} // namespace

TickTimer::TickTimer(HWND hwnd, UINT id, int intervalMs) : hwnd_(hwnd), id_(id), intervalMs_(intervalMs)
{
    if (!IsClockTimer(intervalMs_)) {
        SetTimer(hwnd_, id_, static_cast<UINT>(intervalMs_), nullptr);
        return;
    }
    Realign();
}

bool TickTimer::Woken()
{
    if (!IsClockTimer(intervalMs_))
        return true;
    const TickStep step = NextTick(WallClockMs(), dueSecond_, kMarginMs);
    dueSecond_ = step.dueSecond;
    Arm(step.waitMs);
    return step.tickNow;
}

void TickTimer::Realign()
{
    if (!IsClockTimer(intervalMs_))
        return;
    const TickStep first = FirstTick(WallClockMs(), kMarginMs);
    dueSecond_ = first.dueSecond;
    Arm(first.waitMs);
}

void TickTimer::Stop() { KillTimer(hwnd_, id_); }

// SetTimer on the same window and id replaces the earlier wait.
void TickTimer::Arm(std::int64_t waitMs) { SetTimer(hwnd_, id_, static_cast<UINT>(waitMs), nullptr); }

} // namespace tindrel
