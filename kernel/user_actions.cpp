#include "kernel/user_actions.h"

#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/handler_dispatch.h"
#include "kernel/variable_store.h"

int runActionHandler(KernelHandle* h, int32_t instance, int32_t undoKind, int32_t handlerPos,
                     int32_t subplot, int32_t kind, uint16_t key, const char* data, int32_t length,
                     const char* name) {
  int st = openUndoLevel(getVariableStore(h->kernel), instance, undoKind);
  if (st != 0) return st;
  // Input data is only read; the runner takes one pointer for both ways.
  st = runApplicationHandler(h, instance, handlerPos, false, true, false, subplot, kind, false, key,
                             1, -1, const_cast<char*>(data), length, nullptr, name);
  if (st != 0) dropUndoLevel(getVariableStore(h->kernel), instance);
  return st;
}

int finishAction(KernelHandle* h, int32_t instance) {
  int st = redrawInstance(h, instance);
  if (st != 0 && st != KernelStatusCancelled) return st;
  runWatchHandlers(h, instance);
  return KernelStatusRedraw;
}
