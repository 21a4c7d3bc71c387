// A window's one-second timer, ticking just after each wall-clock second begins rather
// than a second after the window was made, so every second shows once and on time.
#pragma once

#include <windows.h>

#include <cstdint>

namespace tindrel {

class TickTimer {
public:
    // Starts a SetTimer timer `id` on `hwnd`.
    TickTimer(HWND hwnd, UINT id, int intervalMs);

    UINT id() const { return id_; }

    // On its WM_TIMER: whether the tick is due now. Re-arms for the next second either way.
    bool Woken();
    // After the clock was set (WM_TIMECHANGE): aims at the next second of the new time.
    void Realign();
    void Stop();

private:
    void Arm(std::int64_t waitMs);

    HWND hwnd_;
    UINT id_;
    int intervalMs_;
    std::int64_t dueSecond_ = 0;
};

} // namespace tindrel
