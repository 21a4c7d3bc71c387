#include "shell/qt/windows/tick_timer.h"

#include "shell/tick_phase.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace tindrel {

namespace {

// How long after a second begins its tick comes: enough to be past the boundary, with
// the wake re-checked against the clock in case it comes early all the same.
constexpr int kMarginMs = 1;

std::int64_t WallClockMs()
{
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace

TickTimer::TickTimer(int intervalMs, std::function<void()> tick, QObject* parent)
    : QObject(parent), intervalMs_(intervalMs), tick_(std::move(tick))
{
    wake_.setTimerType(Qt::PreciseTimer);
    wake_.setSingleShot(true);
    connect(&wake_, &QTimer::timeout, this, [this] { woken(); });
    if (!IsClockTimer(intervalMs_)) {
        wake_.setSingleShot(false);
        wake_.start(intervalMs_);
        return;
    }
    const TickStep first = FirstTick(WallClockMs(), kMarginMs);
    dueSecond_ = first.dueSecond;
    arm(first.waitMs);
    watchClockSet();
}

TickTimer::~TickTimer()
{
    if (clockSetFd_ >= 0)
        ::close(clockSetFd_);
}

void TickTimer::stop()
{
    wake_.stop();
    if (clockSetNotifier_ != nullptr)
        clockSetNotifier_->setEnabled(false);
}

void TickTimer::arm(std::int64_t waitMs) { wake_.start(static_cast<int>(waitMs)); }

void TickTimer::woken()
{
    if (!IsClockTimer(intervalMs_)) {
        tick_();
        return;
    }
    const TickStep step = NextTick(WallClockMs(), dueSecond_, kMarginMs);
    dueSecond_ = step.dueSecond;
    arm(step.waitMs);  // before the tick, which may unload the window and stop this timer
    if (step.tickNow)
        tick_();
}

// A timerfd armed far ahead on the realtime clock with TFD_TIMER_CANCEL_ON_SET becomes
// readable with ECANCELED when the clock is set (by hand, by NTP stepping it, on resume).
void TickTimer::watchClockSet()
{
    if (clockSetFd_ < 0) {
        clockSetFd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (clockSetFd_ < 0)
            return;  // no kernel support: a set clock shows at the next tick
        clockSetNotifier_ = new QSocketNotifier(static_cast<qintptr>(clockSetFd_),
                                                QSocketNotifier::Read, this);
        connect(clockSetNotifier_, &QSocketNotifier::activated, this, [this] { clockSet(); });
    }
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    struct itimerspec far {};
    far.it_value.tv_sec = now.tv_sec + 366L * 24 * 3600;
    timerfd_settime(clockSetFd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr);
}

void TickTimer::clockSet()
{
    std::uint64_t expirations = 0;
    const bool wasSet = ::read(clockSetFd_, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
    watchClockSet();
    if (!wasSet)
        return;  // the far expiry itself, or nothing to read
    const TickStep first = FirstTick(WallClockMs(), kMarginMs);
    dueSecond_ = first.dueSecond;
    arm(first.waitMs);
    tick_();
}

} // namespace tindrel
