// Nanoseconds per call of the work that one tick does outside the toolkit.
#include "readout/readout.h"
#include "shell/posix/posix_locale.h"
#include "test_locale.h"

#include <benchmark/benchmark.h>

namespace {

using tindrel::testing::Reading;

// The reading that makes the longest texts: a four-digit day count, two-digit fields.
const tindrel::LocalDateTime kReading = Reading(1990, 9, 19, 11, 48, 47);

void ComputeReadout_PinnedEnglish(benchmark::State& state)
{
    const tindrel::testing::EnglishLocale locale;
    for (auto _ : state)
        benchmark::DoNotOptimize(tindrel::ComputeReadout(kReading, locale));
}
BENCHMARK(ComputeReadout_PinnedEnglish);

// What the program does: the names and the time text come from the C library's locale.
void ComputeReadout_Posix(benchmark::State& state, const char* name)
{
    const tindrel::PosixLocale locale(name);
    if (locale.fellBack()) {
        state.SkipWithError("locale not installed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(tindrel::ComputeReadout(kReading, locale));
}
BENCHMARK_CAPTURE(ComputeReadout_Posix, en_US, "en_US.UTF-8");
BENCHMARK_CAPTURE(ComputeReadout_Posix, de_DE, "de_DE.UTF-8");
// A locale in a legacy character set pays for the conversion to UTF-8.
BENCHMARK_CAPTURE(ComputeReadout_Posix, de_DE_latin1, "de_DE.ISO-8859-1");

void ReadPosixLocalClock(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(tindrel::ReadPosixLocalClock());
}
BENCHMARK(ReadPosixLocalClock);

} // namespace

BENCHMARK_MAIN();
