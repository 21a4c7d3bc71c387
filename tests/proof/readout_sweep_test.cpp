#include "readout_check.h"

namespace tindrel {
namespace {

// Every day a Windows clock can show, at the first and the last second of the day: 6.1
// million readouts, hence a proof run rather than a unit test.
TEST(ReadoutSweep, EveryDayFrom1601To9999)
{
    using namespace std::chrono;
    const testing::TerseLocale locale;
    const sys_days last = year{9999} / December / 31;
    int failures = 0;
    for (sys_days day = year{1601} / January / 1; day <= last && failures < 10; day += days{1}) {
        failures += testing::CheckReadoutOn(day, locale);
    }
}

} // namespace
} // namespace tindrel
