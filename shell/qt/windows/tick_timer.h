// A window's one-second timer, ticking just after each wall-clock second begins rather
// than a second after the window was made, so every second shows once and on time. A
// clock that is set wakes it at once.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

class QSocketNotifier;

namespace tindrel {

class TickTimer final : public QObject {
public:
    TickTimer(int intervalMs, std::function<void()> tick, QObject* parent);
    ~TickTimer() override;

    int interval() const { return intervalMs_; }  // as described: once a second
    bool isActive() const { return wake_.isActive(); }
    void stop();

private:
    void arm(std::int64_t waitMs);
    void woken();
    void watchClockSet();
    void clockSet();

    const int intervalMs_;
    std::function<void()> tick_;
    QTimer wake_;
    std::int64_t dueSecond_ = 0;
    int clockSetFd_ = -1;
    QSocketNotifier* clockSetNotifier_ = nullptr;
};

} // namespace tindrel
