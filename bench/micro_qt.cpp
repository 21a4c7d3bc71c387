// One whole refresh of the main window on Qt's offscreen platform: the tick's handler
// (clock, readout, three labels, the title) and, apart, the repaint that follows it.
#include "readout/refresh.h"
#include "shell/qt/platform/qt_platform.h"
#include "test_locale.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "tindrel_micro";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A clock one second further at every reading, as at every real tick: a label given its
// own text again would skip its repaint, which no real tick does.
class TickingPlatform final : public tindrel::QtPlatform {
public:
    tindrel::LocalDateTime ReadLocalClock() override
    {
        second_ = (second_ + 1) % 86400;
        return tindrel::testing::Reading(1999, 12, 31, second_ / 3600, second_ / 60 % 60,
                                         second_ % 60);
    }

private:
    int second_ = 0;
};

void Form1Refresh(benchmark::State& state, bool paint)
{
    Application();
    TickingPlatform platform;
    platform.Load(tindrel::WindowId::Form1);
    platform.Show(tindrel::WindowId::Form1);
    QApplication::processEvents();
    for (auto _ : state) {
        tindrel::Timer1_Timer(platform);
        if (paint)
            QApplication::processEvents();  // the labels' repaint into the backing store
    }
}
BENCHMARK_CAPTURE(Form1Refresh, Timer1_Timer, false);
BENCHMARK_CAPTURE(Form1Refresh, Timer1_Timer_and_repaint, true);

} // namespace
