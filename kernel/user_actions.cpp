#include "kernel/user_actions.h"

#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/variable_store.h"

int runActionHandler(KernelHandle* h, int32_t instance, int32_t undoKind, int32_t handlerPos,
                     const HandlerRun& run) {
  int st = openUndoLevel(getVariableStore(h->kernel), instance, undoKind);
  if (st != 0) return st;
  st = runApplicationHandler(h, instance, handlerPos, run);
  if (st != 0) dropUndoLevel(getVariableStore(h->kernel), instance);
  return st;
}

int finishAction(KernelHandle* h, int32_t instance) {
  int st = redrawInstance(h, instance);
  if (st != 0 && st != KernelStatusCancelled) return st;
  runWatchHandlers(h, instance);
  return KernelStatusRedraw;
}
