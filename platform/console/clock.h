#pragma once
// The monotonic clock in nanoseconds, which every pause and timer of the program is measured
// on: the console's Delay, the window's pause and the break watchdog.
#include <cstdint>
#include <ctime>

constexpr int64_t NanosPerMilli = 1'000'000;
constexpr int64_t NanosPerSecond = 1'000'000'000;

// CLOCK_MONOTONIC now.
int64_t MonotonicNanos();

// A point or a span on that clock as the system's calls take it.
constexpr timespec ToTimespec(int64_t nanos) {
    return {static_cast<time_t>(nanos / NanosPerSecond), static_cast<long>(nanos % NanosPerSecond)};
}

// Sleeps until `deadline`, across interruptions by signals.
void SleepUntil(int64_t deadline);
