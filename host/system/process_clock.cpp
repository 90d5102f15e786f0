#include "host/system/process_clock.h"

#include <cmath>
#include <ctime>

#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"

namespace {

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Taken while the program's static data is set up, before main.
const double processStart = monotonicSeconds();

double systemProcessSeconds() { return monotonicSeconds() - processStart; }
int64_t systemWallSeconds() { return int64_t(std::time(nullptr)); }

const PlatformClockSource systemClock{&systemProcessSeconds, &systemWallSeconds};
const PlatformClockSource* clockSource = &systemClock;

// The wall time of the first `clock` less the process time then; the time
// stored by `tic`. 0 until set.
double clockOrigin = 0;
double ticTime = 0;

// Pushes the 1 x 6 row of the local time at T seconds since the epoch.
int pushLocalDateRow(EngineContext* ctx, double t) {
  double whole = std::floor(t);
  time_t seconds = time_t(whole);
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return ErrorBadArgument;
  double* row = nullptr;
  int st = pushDoubleMatrix(ctx, 1, 6, &row, nullptr);
  if (st != 0) return st;
  row[0] = local.tm_year + 1900.0;
  row[1] = local.tm_mon + 1.0;
  row[2] = local.tm_mday;
  row[3] = local.tm_hour;
  row[4] = local.tm_min;
  row[5] = local.tm_sec + (t - whole);
  return StatusOk;
}

}  // namespace

void setPlatformClockSource(const PlatformClockSource* source) {
  clockSource = source != nullptr ? source : &systemClock;
}

void resetPlatformClock() { clockOrigin = ticTime = 0; }

double readClockSeconds() { return clockSource->processSeconds(); }

int clockBuiltin(EngineContext* ctx, int nargin, int, void*) {
  double t = readClockSeconds();
  double origin = clockOrigin;
  if (origin == 0) origin = double(clockSource->wallSeconds()) - t;
  int st = pushLocalDateRow(ctx, origin + t);
  if (st != 0) return st;
  // Kept only once the row is there, so a retry after growth starts alike.
  clockOrigin = origin;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int ticBuiltin(EngineContext* ctx, int, int nargout, void*) {
  if (nargout < 0) {
    int st = pushVoidValue(ctx);
    if (st != 0) return st;
  }
  ticTime = readClockSeconds();
  return StatusOk;
}

int tocBuiltin(EngineContext* ctx, int nargin, int, void*) {
  int st = pushRealScalar(ctx, readClockSeconds() - ticTime);
  if (st != 0) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}
