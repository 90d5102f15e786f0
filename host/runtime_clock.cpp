/*
 * Measures seconds from a nanosecond start value that the caller keeps, optionally restarting the
 * measurement.
 */
#include "host/runtime_clock.h"

#include <cstring>
#include <ctime>

int64_t runtimeClockStates[RuntimeClockCount];

long double measureElapsedTime(void* state, int cpuTime, int reset) {
  timespec now{};
  clockid_t id = (cpuTime & 0xFF) != 0 ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC;
  if (clock_gettime(id, &now) != 0) return 0.0L;
  int64_t current = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
  // The old start is read before a reset overwrites it, so a resetting call still returns the time
  // since the previous start.
  int64_t start;
  std::memcpy(&start, state, sizeof start);
  if ((reset & 0xFF) != 0) std::memcpy(state, &current, sizeof current);
  // Unsigned difference: a start that is not a clock value cannot overflow.
  return (long double)int64_t(uint64_t(current) - uint64_t(start)) * 1e-9L;
}
