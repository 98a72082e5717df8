// How late the terminal console's pause ends, against a scripted window whose wait for events
// ends early, at the pause's deadline or late (the argument: microseconds past the deadline).
// A pause never ends early (the unit tests check that); this measures by how much it runs
// over: the counters are the end of Delay past its deadline, mean and longest, in
// microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>

#include "platform/console/clock.h"
#include "platform/console/console.h"
#include "tests/unit/support/scripted_window.h"

namespace {

constexpr uint16_t PauseMs = 5;

void BM_PauseEnd(benchmark::State& state) {
    scripted_window::SetWaitEnd(state.range(0) * 1000);
    int64_t total = 0;
    int64_t longest = 0;
    for (auto _ : state) {
        Delay(PauseMs);
        const int64_t late = MonotonicNanos() - scripted_window::LastDeadline();
        total += late;
        longest = std::max(longest, late);
    }
    state.counters["late_us_mean"] =
        static_cast<double>(total) / 1e3 / static_cast<double>(state.iterations());
    state.counters["late_us_max"] = static_cast<double>(longest) / 1e3;
}
BENCHMARK(BM_PauseEnd)
    ->ArgName("window_wait_end_us")
    ->Arg(-PauseMs * 1000)
    ->Arg(-1000)
    ->Arg(0)
    ->Arg(1000)
    ->Iterations(400)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
