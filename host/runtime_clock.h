// The runtime's clock: what the engine and the kernel call to time tic/toc,
// their timers and the busy indicator.
#pragma once

#include <cstdint>

// Clock states of the kernel's clocks, one 64-bit start value each.
constexpr int32_t RuntimeClockStateSize = 8;
constexpr int32_t RuntimeClockCount = 6;
extern int64_t runtimeClockStates[RuntimeClockCount];

// Seconds since the start kept in state (process CPU time when the low byte
// of cpuTime is set, else a monotonic wall clock). With the low byte of
// reset set, the current time becomes the new start; without, the start
// stays, so successive calls measure from the same start. 0 and the state
// left alone when the system clock cannot be read.
long double measureElapsedTime(void* state, int cpuTime, int reset);
