// The clock built-ins `clock`, `tic` and `toc` over the process clock: a
// steady clock that starts with the process, so that no change of the
// system's time makes a measured span jump.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Where the clock built-ins read the time: the process clock in seconds and
// the wall clock in whole seconds since the epoch. Tests put their own.
struct PlatformClockSource {
  double (*processSeconds)();
  int64_t (*wallSeconds)();
};
// null: the system's clocks.
void setPlatformClockSource(const PlatformClockSource* source);
// Forgets the clock origin of `clock` and the time stored by `tic`, as at
// the start of the process.
void resetPlatformClock();

// Seconds since the process started, on a steady clock.
double readClockSeconds();

// clock: 1 x 6 row of year, month, day, hour, minute and seconds. The first
// call's local time plus the process time since, turned back into a local
// date, so that every call lies on one steady line of time and the six
// fields always form a real date.
int clockBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
// tic: stores the process clock. toc: seconds since the last tic (since the
// process started when there was none).
int ticBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int tocBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
