/*
 * Runs an instance's idle handler once it is due and then records the figure again. A poll enters
 * through pollIdle and reaches runIdleHandler, which checks time and state, runs the handler and
 * has nextIdleTime set the next start. The instance record carries the pace between runs, and an
 * idleState other than 2 blocks them.
 */
#include "kernel/idle_processing.h"

#include <cmath>

#include "kernel/base/kernel_status.h"
#include "kernel/builtin_context.h"
#include "kernel/figure_recompute.h"
#include "kernel/handler_dispatch.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/plot_choice.h"

namespace {

constexpr double DefaultIdleInterval = 0.1;

// The next run: every 0.1 s, after the interval asked for, or so that the
// handler takes the asked fraction of the time (its duration divided by the
// fraction after its start).
double nextIdleTime(const InstanceRecord* r, double start, double end) {
  switch (r->idleMode) {
    case 1:
      return start + r->idleNext;
    case 2: {
      double fraction = r->idleNext;
      if (!(fraction <= 1)) fraction = 1;  // NaN too
      // The lower bound keeps a zero or negative fraction out of the division.
      if (fraction < 1e-6) fraction = 1e-6;
      // A run from 10 to 10.2 s with fraction 0.25 gives 10 + 0.2 / 0.25 = 10.8 s.
      return start + (end - start) / fraction;
    }
    default:
      return start + DefaultIdleInterval;
  }
}

}  // namespace

int runIdleHandler(KernelHandle* h, int32_t instance, bool redraw) {
  KernelContext* k = h->kernel;
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return KernelErrorNoInstance;
  double now = readKernelClock(k, KernelClockIdle, false);
  // A zero or negative idleNext, such as the -1 set by initInstance, counts as due at once.
  if (r->idleNext > 0 && now > 0 && r->idleNext > now) return 0;
  if (r->idleAllowed == 0 || r->idleState != 2) return 0;
  int32_t header = 0, pos = -1;
  int st = findInstanceHeaderItem(k, instance, &header);
  if (st != 0) return st;
  if (findNextItemOfKind(k, instance, &pos, ItemKindIdle) != 0) return 0;
  // Cleared so that a run which sets no mode gets the default pace. In modes 1 and 2 idleNext
  // holds an interval or fraction until nextIdleTime turns it into a clock time.
  r->idleMode = 0;
  st = runApplicationHandler(h, instance, pos + 2 - header, {.kind = ItemKindIdle, .name = "idle"});
  // Growth during the run can move the kernel block, so both pointers are fetched again.
  k = h->kernel;
  r = findInstanceRecord(k, instance);
  if (r == nullptr) return st;
  double end = readKernelClock(k, KernelClockIdle, false);
  r->idleNext = nextIdleTime(r, now, end);
  r->idleLastStart = now;
  bool cancelled = isCancellation(k, KernelStatusCancelled);
  bool empty =
      r->gridRows == 1 && r->gridColumns == 1 && getSubplotPlotName(k, instance, 0, 0) == nullptr;
  if (st != 0 || !redraw || cancelled || empty) {
    if (st == KernelStatusCancelled) return 0;  // not run: no failure
    if (st != 0 && st != KernelStatusRedraw) r->idleState = 0;
    return st;
  }
  st = runDrawHandlers(h, instance);
  r = findInstanceRecord(h->kernel, instance);
  if (st != 0 && st != KernelStatusRedraw && st != KernelStatusCancelled && r != nullptr)
    r->idleState = 0;
  // A failed draw has turned idling off above, but the caller still gets the redraw status.
  return KernelStatusRedraw;
}

int pollIdle(KernelHandle* h, int32_t instance) {
  if (h->kernel->handlerRunning) return 0;
  return runIdleHandler(h, instance, true);
}

double getNextIdleTime(KernelContext* k, int32_t instance) {
  const InstanceRecord* r = findInstanceRecord(k, instance);
  return r == nullptr ? -1.0 : r->idleNext;
}
