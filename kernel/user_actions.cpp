#include "kernel/user_actions.h"

#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/variable_store.h"

int runActionHandler(KernelHandle* h, int32_t instance, int32_t undoKind, int32_t handlerPos,
                     const HandlerRun& run) {
  // An action that stores nothing (a menu entry that only reports, say)
  // takes no undo step and leaves the redo history.
  int st = openTentativeUndoLevel(getVariableStore(h->kernel), instance, undoKind);
  if (st != 0) return st;
  st = runApplicationHandler(h, instance, handlerPos, run);
  settleUndoLevel(getVariableStore(h->kernel), instance, st == 0);
  return st;
}

int finishAction(KernelHandle* h, int32_t instance) {
  int st = redrawInstance(h, instance);
  if (st != 0 && st != KernelStatusCancelled) return st;
  runWatchHandlers(h, instance);
  return KernelStatusRedraw;
}
