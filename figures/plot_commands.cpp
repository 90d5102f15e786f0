/*
 * Binds plot workers to the kernel. An entry point passes its worker to one shared runner, which
 * locates the recording target, runs the worker through the frame in plot_frame and flags the
 * change only on success. The target points into kernel state, so a worker's records advance the
 * kernel's own fill count.
 */
#include "figures/plot_commands.h"

#include "engine/core/status.h"
#include "figures/polylines.h"
#include "kernel/builtin_context.h"
#include "kernel/instances.h"
#include "kernel/kernel_context.h"
#include "records/plot_memory.h"

int findKernelPlotTarget(void* data, PlotTarget* target) {
  auto* call = static_cast<BuiltinCallContext*>(data);
  KernelContext* k = call != nullptr ? call->kernel : nullptr;
  // The index is checked before it selects a subplot, and the block must belong to the calling
  // instance; otherwise records would land in another instance's list.
  if (k == nullptr || k->currentSubplot < 0 || k->currentSubplot >= InstanceSubplotCapacity ||
      k->plotBlockOwner != call->instance)
    return ErrorBadContext;
  InstanceRecord* r = findInstanceRecord(k, call->instance);
  if (r == nullptr) return ErrorBadContext;
  *target = {&r->subplots[k->currentSubplot], plotMemoryCells(getPlotMemory(k)) + k->plotBlockStart,
             k->plotBlockCapacity, &k->plotBlockFill, &k->currentStyle};
  return 0;
}

void reportPlotContentsChanged(void* data) {
  static_cast<BuiltinCallContext*>(data)->flags |= BuiltinCallContentsChanged;
}

namespace {

int runKernelPlotCommand(EngineContext* ctx, int nargin, void* data, PlotWorkerFn worker,
                         bool inPlace = false) {
  PlotTarget target;
  int st = findKernelPlotTarget(data, &target);
  if (st == 0)
    st = inPlace ? runPlotWorkerInPlace(ctx, nargin, &target, worker)
                 : runPlotWorker(ctx, nargin, &target, worker);
  if (st == 0) reportPlotContentsChanged(data);
  return st;
}

}  // namespace

int plotBuiltin(EngineContext* ctx, int nargin, int, void* data) {
  return runKernelPlotCommand(ctx, nargin, data, plot2dWorker);
}

int plot3Builtin(EngineContext* ctx, int nargin, int, void* data) {
  return runKernelPlotCommand(ctx, nargin, data, plot3dWorker);
}

int areaBuiltin(EngineContext* ctx, int nargin, int, void* data) {
  return runKernelPlotCommand(ctx, nargin, data, areaWorker);
}

int polarBuiltin(EngineContext* ctx, int nargin, int, void* data) {
  return runKernelPlotCommand(ctx, nargin, data, polarWorker);
}

// Passing true skips the argument copies, because the worker's state on the stack must survive
// until its next call.
int fplotBuiltin(EngineContext* ctx, int nargin, int, void* data) {
  return runKernelPlotCommand(ctx, nargin, data, fplotWorker, true);
}
